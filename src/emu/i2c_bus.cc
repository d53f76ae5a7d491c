#include "emu/i2c_bus.h"

#include <algorithm>

namespace emu {

bool I2cBus::Write(uint8_t dev, std::span<const uint8_t> bytes, bool write_protect,
                   uint64_t now_us) {
  if (!IsEeprom(dev)) return false;
  return eeprom_.Write(bytes, write_protect, now_us);
}

bool I2cBus::Read(uint8_t dev, std::span<uint8_t> out, uint64_t now_us) {
  if (!IsEeprom(dev)) {
    std::fill(out.begin(), out.end(), 0xFF);
    return false;
  }
  return eeprom_.Read(out, now_us);
}

bool I2cBus::WriteRead(uint8_t dev, std::span<const uint8_t> sub, std::span<uint8_t> out,
                       uint64_t now_us) {
  if (!IsEeprom(dev) || !eeprom_.Write(sub, false, now_us, /*stop=*/false)) {
    std::fill(out.begin(), out.end(), 0xFF);
    return false;
  }
  return eeprom_.Read(out, now_us);
}

}  // namespace emu
