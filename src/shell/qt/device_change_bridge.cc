#include "shell/qt/device_change_bridge.h"

#include "shell/qt/qt_dialog_view.h"

namespace shell_qt {

DeviceChangeBridge::DeviceChangeBridge(std::unique_ptr<port::DeviceChangeWatch> source) {
  listener_ = port::AddDeviceChangeListener([this](const port::DeviceChange&) {
    std::lock_guard lock(mutex_);
    if (view_ != nullptr) view_->PostDeviceChange();
  });
  // The listener is in place before the first change can be raised.
  source_ = std::move(source);
}

DeviceChangeBridge::~DeviceChangeBridge() {
  source_.reset();
  port::RemoveDeviceChangeListener(listener_);
}

void DeviceChangeBridge::Watch(QtDialogView* view) {
  std::lock_guard lock(mutex_);
  view_ = view;
}

}  // namespace shell_qt
