// Shows the main dialog as a Win32 window for CPelirowApp, with the program's message loop.
#pragma once

#include <functional>

#include "shell/pelirow_app.h"

namespace shell_win32 {

class Win32DialogView;

class Win32DialogHost final : public DialogHost {
 public:
  // opened runs once the controller has initialised the window, before it is shown; closing runs
  // when the loop has ended, before the window is destroyed.
  using ViewHook = std::function<void(Win32DialogView&)>;
  Win32DialogHost(ViewHook opened = nullptr, ViewHook closing = nullptr)
      : opened_(std::move(opened)), closing_(std::move(closing)) {}

  int RunModal(CPelirowDlg& dialog) override;

 private:
  ViewHook opened_;
  ViewHook closing_;
};

}  // namespace shell_win32
