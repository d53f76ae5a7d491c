#include "shell/device_change_bridge.h"

namespace shell {

DeviceChangeBridge::DeviceChangeBridge(std::unique_ptr<port::DeviceChangeWatch> source) {
  listener_ = port::AddDeviceChangeListener([this](const port::DeviceChange&) {
    std::lock_guard lock(mutex_);
    if (window_ != nullptr) window_->PostMessage(kDeviceChangeMessage, kDevNodesChanged, 0);
  });
  // The listener is in place before the first change can be raised.
  source_ = std::move(source);
}

DeviceChangeBridge::~DeviceChangeBridge() {
  source_.reset();
  port::RemoveDeviceChangeListener(listener_);
}

void DeviceChangeBridge::Watch(port::Window* window) {
  std::lock_guard lock(mutex_);
  window_ = window;
}

}  // namespace shell
