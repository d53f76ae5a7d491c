// Device arrivals and removals, what WM_DEVICECHANGE tells a Windows window. Every source feeds
// the one process-wide list of listeners: the system monitor for real devices, the emulated
// registry for emulated ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace port {

enum class DeviceChangeAction : uint8_t { kArrival, kRemoval };

struct DeviceChange {
  DeviceChangeAction action = DeviceChangeAction::kArrival;
  // "hidraw" or "video4linux" (Linux), "hid", "video" or "bda" (Windows), or "emulated"
  std::string subsystem;
  std::string node;  // the device node or path; empty when the source has none

  bool operator==(const DeviceChange&) const = default;
};

using DeviceChangeListener = std::function<void(const DeviceChange&)>;

// Listeners run on the thread that raised the change (the monitor's, or whichever thread plugged
// an emulated device), without any lock held: a window posts itself a message from there.
int AddDeviceChangeListener(DeviceChangeListener listener);
// Once this returns, the listener is not called again and, unless this is called from inside a
// listener, is not running on another thread either: a thread inside a listener cannot wait for
// the others without waiting for itself.
void RemoveDeviceChangeListener(int token);
void RaiseDeviceChange(const DeviceChange& change);

// A source of changes that runs while the object lives.
class DeviceChangeWatch {
 public:
  virtual ~DeviceChangeWatch() = default;
};

// Watches the system's HID and video nodes (Linux: hidraw and video4linux; Windows: HID, video
// capture and BDA receiver interfaces) on a thread of its own and raises one change per node added
// or removed. Null when the system offers no monitor.
std::unique_ptr<DeviceChangeWatch> WatchSystemDeviceChanges();

// What the system monitor makes of one event; nullopt for actions other than add and remove,
// for other subsystems, and for devices without a node (the interface's parents).
std::optional<DeviceChange> DeviceChangeFromEvent(std::string_view action,
                                                  std::string_view subsystem,
                                                  std::string_view node);

}  // namespace port
