// Byte helpers the worker tests share: memory slices and firmware files with their checksum.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fwjob/crc32.h"
#include "support/bytes.h"

namespace fwjob_test {

using testing_support::Bytes;

// Puts the CRC-32 of bytes 4 on into bytes 0 to 3.
inline void Stamp(Bytes& image) {
  const uint32_t crc = fwjob::fwjob_Crc32(0, image.data() + 4, image.size() - 4);
  for (size_t i = 0; i < 4; ++i)
    image[i] = static_cast<uint8_t>(crc >> (8 * i));
}

// An image file's bytes: its CRC-32 in front of body.
inline Bytes Stamped(const Bytes& body) {
  // Sized once and copied into: GCC 12 at -O3 takes an insert behind four bytes for an overflow.
  Bytes image(body.size() + 4);
  std::copy(body.begin(), body.end(), image.begin() + 4);
  Stamp(image);
  return image;
}

inline Bytes Slice(std::span<const uint8_t> memory, size_t at, size_t count) {
  return Bytes(memory.begin() + static_cast<ptrdiff_t>(at),
               memory.begin() + static_cast<ptrdiff_t>(at + count));
}

}  // namespace fwjob_test
