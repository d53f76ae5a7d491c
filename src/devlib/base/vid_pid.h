// USB vendor and product IDs from a device path such as "\\?\usb#vid_1a2b&pid_2002#...".
#pragma once

#include <span>

namespace devlib {

struct VidPid {
  int vid = 0;
  int pid = 0;
};

// The path is read up to its first zero. Each number is the hex text starting 4 characters
// after the first "VID" / "PID" (either case), at most 4 characters, up to the first non-hex
// character; 0 when the marker does not occur or nothing follows it.
VidPid ParseVidPid(std::span<const char16_t> path);

}  // namespace devlib
