// Small conversions the transports share: the bytes of a register index or operand as requests
// lay them out, and a field of any width as the unsigned that printf's %x takes.
#pragma once

#include <cstdint>

namespace devlib {

inline uint8_t Low(uint32_t value) {
  return static_cast<uint8_t>(value);
}
inline uint8_t High(uint32_t value) {
  return static_cast<uint8_t>(value >> 8);
}

inline unsigned U(uint32_t value) {
  return static_cast<unsigned>(value);
}

}  // namespace devlib
