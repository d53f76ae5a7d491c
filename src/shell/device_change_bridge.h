// Device changes, real or emulated, reach the dialog as WM_DEVICECHANGE posted to its window,
// from whatever thread raised them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/device_events.h"
#include "platform/window.h"

namespace shell {

// WM_DEVICECHANGE with DBT_DEVNODES_CHANGED: "something was added or removed", which is all the
// dialog needs to know.
inline constexpr uint32_t kDeviceChangeMessage = 0x0219;
inline constexpr uintptr_t kDevNodesChanged = 0x0007;

class DeviceChangeBridge {
 public:
  // source: what raises the changes while the bridge lives (the system monitor or the emulated
  // registry's watch); may be null when there is none.
  explicit DeviceChangeBridge(std::unique_ptr<port::DeviceChangeWatch> source);
  ~DeviceChangeBridge();
  DeviceChangeBridge(const DeviceChangeBridge&) = delete;
  DeviceChangeBridge& operator=(const DeviceChangeBridge&) = delete;

  // The window that hears of changes from now on; null before that window goes away.
  void Watch(port::Window* window);

 private:
  std::mutex mutex_;
  port::Window* window_ = nullptr;
  int listener_ = -1;
  std::unique_ptr<port::DeviceChangeWatch> source_;
};

}  // namespace shell
