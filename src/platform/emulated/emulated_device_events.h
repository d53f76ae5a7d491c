// Emulated devices' arrivals and departures (attach, detach, unplug and power-cut faults) as
// device changes, so that a window hears of them as it hears of real ones.
#pragma once

#include <memory>

#include "emu/device_registry.h"
#include "platform/device_events.h"

namespace port {

// Raises one change per emulated device that appears or leaves while the watch lives; the node
// is the device's path.
std::unique_ptr<DeviceChangeWatch> WatchEmulatedDeviceChanges(
    emu::DeviceRegistry& registry = emu::Registry());

}  // namespace port
