// Device changes, real or emulated, reach the dialog as WM_DEVICECHANGE posted to its window,
// from whatever thread raised them.
#pragma once

#include <memory>
#include <mutex>

#include "platform/device_events.h"

namespace shell_qt {

class QtDialogView;

class DeviceChangeBridge {
 public:
  // source: what raises the changes while the bridge lives (the system monitor or the emulated
  // registry's watch); may be null when there is none.
  explicit DeviceChangeBridge(std::unique_ptr<port::DeviceChangeWatch> source);
  ~DeviceChangeBridge();
  DeviceChangeBridge(const DeviceChangeBridge&) = delete;
  DeviceChangeBridge& operator=(const DeviceChangeBridge&) = delete;

  // The window that hears of changes from now on; null before that window goes away.
  void Watch(QtDialogView* view);

 private:
  std::mutex mutex_;
  QtDialogView* view_ = nullptr;
  int listener_ = -1;
  std::unique_ptr<port::DeviceChangeWatch> source_;
};

}  // namespace shell_qt
