// The HID class driver's interface; mingw-w64's headers declare it without C linkage.
#pragma once

#include <windows.h>

extern "C" {
#include <hidsdi.h>
}
