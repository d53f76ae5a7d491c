// One hidraw node as a HidDevice: the port's Windows-shaped calls turned into hidraw's ioctls,
// reads and writes, every one through the syscall seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/hid.h"
#include "platform/linux/device_syscalls.h"

namespace port {

// Largest report buffer (report ID byte included) passed to the kernel; older kernels refuse
// anything longer.
inline constexpr size_t kHidrawMaxReport = 4096;

// Opens node with the requested access, and reads its identity and report descriptor. Only USB
// devices are taken: the feature-report buffers keep the Windows meaning only under usbhid.
// version_number is the USB device's bcdDevice, which hidraw does not report. Null with *error
// set to the errno of the call that failed (EBUSY when another handle holds it exclusively).
std::unique_ptr<HidDevice> OpenHidrawDevice(DeviceSyscalls& syscalls, const std::string& node,
                                            HidOpenFlags flags, uint16_t version_number,
                                            int* error);

}  // namespace port
