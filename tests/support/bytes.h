// What tests of bytes on the wire and in memories share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// size bytes that differ from their neighbours and from another seed's, and shift every 256
// bytes, so that a byte moved, dropped or repeated, or a block written twice, shows.
inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + seed * 31);
  return bytes;
}

// Each byte as " xx", the way a trace line lists its data.
inline std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string out;
  char text[4];
  for (const uint8_t byte : bytes) {
    std::snprintf(text, sizeof text, " %02x", byte);
    out += text;
  }
  return out;
}

}  // namespace testing_support
