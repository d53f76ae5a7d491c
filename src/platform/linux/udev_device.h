// What the udev-based enumerations (hidraw, video4linux) share: walking a subsystem's devices
// and reading the USB device's sysfs attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct udev_device;

namespace port {

// Calls visit for every device of the subsystem, in udev's order; none when udev fails. The
// device is valid only during the call.
void ForEachUdevDevice(const char* subsystem, const std::function<void(udev_device*)>& visit);

// Parses a four-digit hex sysfs attribute such as idVendor or bcdDevice; nullopt when malformed.
std::optional<uint16_t> ParseUsbHexAttribute(const char* text);

// The number a device node ends in, so that video10 sorts after video9.
unsigned long DeviceNodeNumber(const std::string& devnode);

}  // namespace port
