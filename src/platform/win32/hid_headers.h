// The HID class driver's interface; mingw-w64's headers declare it without C linkage.
#pragma once

#include <windows.h>

extern "C" {
#include <hidsdi.h>
// after hidsdi.h, which brings the types it uses
#include <hidclass.h>
}
