// The chip generation a chip-id byte stands for; the high nibble tells the family.
#pragma once

#include <cstdint>

namespace devlib {

inline constexpr uint8_t kChipGenDefault = 1;
// The chip id could not be read at initialisation: no form that depends on the generation is
// guessed for the device.
inline constexpr uint8_t kChipGenUnknown = 0;

constexpr uint8_t ChipGenFromChipId(uint8_t chip_id) {
  switch (chip_id & 0xF0) {
    case 0xB0:
      return 5;
    case 0xC0:
      return 6;
    default:
      return kChipGenDefault;
  }
}

}  // namespace devlib
