// The one test of whether a range lies inside a memory, for every command and job that takes an
// address and a length from outside.
#pragma once

#include <cstdint>

namespace devlib {

// [address, address + length) inside a memory of capacity bytes; never overflows.
constexpr bool RangeFits(uint64_t address, uint64_t length, uint64_t capacity) {
  return address <= capacity && length <= capacity - address;
}

}  // namespace devlib
