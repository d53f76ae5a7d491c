// Shows the main dialog as a modal Qt dialog for CPelirowApp.
#pragma once

#include <functional>

#include "shell/pelirow_app.h"

namespace shell_qt {

class QtDialogView;

class QtDialogHost final : public DialogHost {
 public:
  // opened runs once the controller has initialised the window, before it is shown; closing runs
  // when the modal loop has ended, before the window is destroyed.
  using ViewHook = std::function<void(QtDialogView&)>;
  QtDialogHost(ViewHook opened = nullptr, ViewHook closing = nullptr)
      : opened_(std::move(opened)), closing_(std::move(closing)) {}

  int RunModal(CPelirowDlg& dialog) override;

 private:
  ViewHook opened_;
  ViewHook closing_;
};

}  // namespace shell_qt
