// An unsigned little-endian field of N bytes inside a byte-packed record. It reads and assigns
// like the integer, but keeps the wire's byte order whatever the host's, and has alignment 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devlib {

template <typename T, size_t N = sizeof(T)>
class LeField {
  static_assert(N <= sizeof(T));

 public:
  constexpr LeField() = default;
  constexpr LeField(T value) { Set(value); }  // NOLINT: implicit, so records read as integers

  constexpr operator T() const { return Get(); }
  constexpr LeField& operator=(T value) {
    Set(value);
    return *this;
  }
  constexpr LeField& operator|=(T bits) { return *this = static_cast<T>(Get() | bits); }
  constexpr LeField& operator&=(T bits) { return *this = static_cast<T>(Get() & bits); }

  constexpr T Get() const {
    T value = 0;
    for (size_t i = N; i-- > 0;)
      value = static_cast<T>((value << 8) | bytes_[i]);
    return value;
  }
  constexpr void Set(T value) {
    for (size_t i = 0; i < N; ++i)
      bytes_[i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  uint8_t bytes_[N]{};
};

using le16 = LeField<uint16_t>;
using le32 = LeField<uint32_t>;

}  // namespace devlib
