// What the host knows of the bridge chip itself, in one place for the library, the job engine
// and the front ends: the maker's vendor ID, the generation a chip id stands for, and the
// registers the host uses. (The emulator keeps its own map, written from the device's side.)
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef PELIROW_MAKER_VID
#error "PELIROW_MAKER_VID must be defined by the build"
#endif

static_assert(PELIROW_MAKER_VID >= 0 && PELIROW_MAKER_VID <= 0xFFFF, "a USB vendor ID has 16 bits");
// The bridge maker's USB vendor ID, chosen at build time (CMake cache variable PELIROW_MAKER_VID).
inline constexpr uint16_t kMakerVid = PELIROW_MAKER_VID;

namespace devlib {

// The chip generation a chip-id byte stands for; the high nibble tells the family.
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

// Boot source: bit 7 set when the chip starts from the SPI flash, clear for the EEPROM.
inline constexpr uint16_t kRegBootSource = 0x05;
inline constexpr uint32_t kBootFromFlash = 0x80;
// I2C bus mode (generation 1): bit 2 must be clear before the boot EEPROM is reached.
inline constexpr uint16_t kRegBusMode = 0x06;
inline constexpr uint32_t kBusModeEepromBit = 0x04;
inline constexpr uint16_t kRegChipVersion = 0x0A;
inline constexpr uint16_t kRegFeatures = 0x0C;
// GPIO: outputs are written through 0x80, the pins' levels read back through 0x84; bit 7 drives
// the boot EEPROM's write-protect pin (high: protected).
inline constexpr uint16_t kRegGpioOut = 0x80;
inline constexpr uint16_t kRegGpioIn = 0x84;
inline constexpr uint32_t kWriteProtectBit = 0x80;

// A USB string as the entry points give it: UTF-16 code units, terminator included.
inline constexpr size_t kUsbStringChars = 260;

}  // namespace devlib
