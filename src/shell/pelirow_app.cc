/*
 * Publishes the dialog through m_pMainWnd only while the host runs it.
 */
#include "shell/pelirow_app.h"

bool CPelirowApp::InitInstance() {
  CPelirowDlg dialog;
  m_pMainWnd = &dialog;
  m_host.RunModal(dialog);
  m_pMainWnd = nullptr;
  return false;
}
