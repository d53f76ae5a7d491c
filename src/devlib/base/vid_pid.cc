#include "devlib/base/vid_pid.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace devlib {
namespace {

// The 8-bit, upper-cased form of the path; characters outside ASCII cannot be part of a number
// or a marker, so they become '?'.
std::string NarrowUpper(std::span<const char16_t> path) {
  std::string out;
  for (char16_t c : path) {
    if (c == u'\0') break;
    const char narrow = c < 0x80 ? static_cast<char>(c) : '?';
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(narrow))));
  }
  return out;
}

int HexAfter(const std::string& path, std::string_view marker) {
  const size_t at = path.find(marker);
  // The marker, its separator, then the number.
  const size_t start = at == std::string::npos ? path.size() : at + marker.size() + 1;
  if (start >= path.size()) return 0;
  const std::string digits = path.substr(start, 4);
  return static_cast<int>(std::strtol(digits.c_str(), nullptr, 16));
}

}  // namespace

VidPid ParseVidPid(std::span<const char16_t> path) {
  const std::string text = NarrowUpper(path);
  return {.vid = HexAfter(text, "VID"), .pid = HexAfter(text, "PID")};
}

}  // namespace devlib
