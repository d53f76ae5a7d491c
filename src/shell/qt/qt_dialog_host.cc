/*
 * Runs the dialog on a local view, with both hooks called between Open and Close.
 */
#include "shell/qt/qt_dialog_host.h"

#include "shell/qt/qt_dialog_view.h"

namespace shell_qt {

int QtDialogHost::RunModal(CPelirowDlg& dialog) {
  QtDialogView view;
  view.Open(dialog);
  if (opened_) opened_(view);
  const int result = view.exec();
  if (closing_) closing_(view);
  view.Close();
  return result;
}

}  // namespace shell_qt
