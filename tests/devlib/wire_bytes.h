// Byte strings as the wire-trace tests write them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "devlib/base/status.h"
#include "support/bytes.h"

namespace devlib_test {

using testing_support::Bytes;
using Lines = std::vector<std::string>;

// Each byte as " xx", the way a trace line lists its data.
inline std::string Hex(std::span<const uint8_t> bytes) {
  return testing_support::HexBytes(bytes);
}

inline Bytes Counting(uint8_t first, size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline std::string Status(devlib::HResult result) {
  return result == devlib::S_OK ? "S_OK" : "E_FAIL";
}

}  // namespace devlib_test
