/*
 * Runs one dialog from window creation to teardown; if Open fails, neither hook nor the loop runs
 * and the caller gets IDCANCEL, as for a cancel.
 */
#include "shell/win32/win32_dialog_host.h"

#include "shell/win32/win32_dialog_view.h"

namespace shell_win32 {

int Win32DialogHost::RunModal(CPelirowDlg& dialog) {
  Win32DialogView view;
  if (!view.Open(dialog)) {
    view.MessageBox("The dialog window could not be created.", kAppTitle, port::kMbOk);
    return shell::IDCANCEL;
  }
  if (opened_) opened_(view);
  ShowWindow(view.Handle(), SW_SHOW);
  const int result = view.RunModal();
  if (closing_) closing_(view);
  view.Close();
  return result;
}

}  // namespace shell_win32
