// The bridge chip's registers as the host uses them, in one place for the library, the job
// engine and the front ends. (The emulator keeps its own map, written from the device's side.)
#pragma once

#include <cstdint>

namespace devlib {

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

}  // namespace devlib
