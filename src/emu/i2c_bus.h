// The bridge's I2C master and what hangs on it.
#pragma once

#include <cstdint>
#include <span>

#include "emu/eeprom.h"

namespace emu {

// Only the boot EEPROM sits at 0xA0; every other address goes unacknowledged. Addresses are 8-bit
// (bit 0, the direction, is ignored).
class I2cBus {
 public:
  static constexpr uint8_t kEepromAddress = 0xA0;

  explicit I2cBus(Eeprom& eeprom) : eeprom_(eeprom) {}

  // Start, address, bytes, stop. An empty write only probes the address.
  bool Write(uint8_t dev, std::span<const uint8_t> bytes, bool write_protect, uint64_t now_us);
  // Start, address, read out.size() bytes, stop. Unacknowledged: out is all 0xFF.
  bool Read(uint8_t dev, std::span<uint8_t> out, uint64_t now_us);
  // The sub-address written, then a repeated start and the read.
  bool WriteRead(uint8_t dev, std::span<const uint8_t> sub, std::span<uint8_t> out,
                 uint64_t now_us);

 private:
  bool IsEeprom(uint8_t dev) const { return (dev & 0xFE) == kEepromAddress; }

  Eeprom& eeprom_;
};

}  // namespace emu
