// The USB serial number of the device behind a device-interface path, as Windows keeps it: the
// instance part of the USB device's ID is the serial number exactly when the device reports one.
#pragma once

#include <string>
#include <string_view>

namespace port::win32 {

// UTF-8; empty when the device has none, the path names no USB device, or it is gone.
std::string UsbSerialOfInterface(std::u16string_view interface_path);

// The serial number a USB device ID ("USB\VID_1209&PID_0001\SN-42") carries; empty for a
// function of a composite device or an instance part Windows made up (those hold '&').
std::wstring SerialOfUsbDeviceId(std::wstring_view id);

}  // namespace port::win32
