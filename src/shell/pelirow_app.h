// The application: runs the main dialog modally; the program ends with it.
#pragma once

#include "shell/pelirow_dlg.h"

// What shows the dialog: creates its window over the controller, calls AttachView and
// OnInitDialog, delivers the window's events until EndDialog or the quit, then calls OnDestroy.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // The result given to EndDialog, or IDCANCEL after a quit.
  virtual int RunModal(CPelirowDlg& dialog) = 0;
};

class CPelirowApp {
 public:
  explicit CPelirowApp(DialogHost& host) : m_host(host) {}

  // Runs the dialog to its end and returns false: there is nothing left to run after it.
  bool InitInstance();

  // The dialog while it runs.
  CPelirowDlg* m_pMainWnd = nullptr;

 private:
  DialogHost& m_host;
};
