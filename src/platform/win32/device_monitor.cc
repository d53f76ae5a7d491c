// Windows reports device changes to a window (WM_DEVICECHANGE); they arrive with the dialog,
// not through a monitor thread, so there is none here.
#include "platform/device_events.h"

namespace port {

std::unique_ptr<DeviceChangeWatch> WatchSystemDeviceChanges() {
  return nullptr;
}

}  // namespace port
