// One HID interface opened through the HID class driver (hid.dll).
#pragma once

#include <windows.h>

#include <memory>

#include "platform/hid.h"

namespace port::win32 {

// Takes ownership of the handle, which CreateFile opened on a HID interface path, with
// FILE_FLAG_OVERLAPPED when overlapped is set.
std::unique_ptr<HidDevice> MakeHidDevice(HANDLE handle, bool overlapped);

}  // namespace port::win32
