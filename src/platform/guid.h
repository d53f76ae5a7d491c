// A GUID as Windows defines it: categories, property sets and node types are named by these.
#pragma once

#include <array>
#include <cstdint>

namespace port {

struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  std::array<uint8_t, 8> Data4{};

  friend constexpr bool operator==(const Guid&, const Guid&) = default;

  // The 16 bytes as a GUID lies in memory and on the wire (a KSPROPERTY's Set, a UVC unit's
  // guidExtensionCode): the first three fields little-endian, Data4 as it stands.
  constexpr std::array<uint8_t, 16> Bytes() const {
    std::array<uint8_t, 16> out{};
    for (int i = 0; i < 4; ++i)
      out[i] = static_cast<uint8_t>(Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
      out[4 + i] = static_cast<uint8_t>(Data2 >> (8 * i));
      out[6 + i] = static_cast<uint8_t>(Data3 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i)
      out[8 + i] = Data4[i];
    return out;
  }

  static constexpr Guid FromBytes(const std::array<uint8_t, 16>& in) {
    Guid guid;
    for (int i = 0; i < 4; ++i)
      guid.Data1 |= static_cast<uint32_t>(in[i]) << (8 * i);
    guid.Data2 = static_cast<uint16_t>(in[4] | in[5] << 8);
    guid.Data3 = static_cast<uint16_t>(in[6] | in[7] << 8);
    for (int i = 0; i < 8; ++i)
      guid.Data4[i] = in[8 + i];
    return guid;
  }
};

}  // namespace port
