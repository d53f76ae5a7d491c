#include "emu/registers.h"

namespace emu {

uint8_t ChipIdForGen(uint8_t gen) {
  switch (gen) {
    case 5:
      return 0xB7;
    case 6:
      return 0xC1;
    default:
      return 0x51;
  }
}

Registers::Registers(const PowerOn& power_on) : bytes_(0x10000, 0x00) {
  bytes_[kRegChipId] = power_on.chip_id;
  bytes_[kRegStatus] = power_on.boot_from_flash ? kStatusBootFromFlash : 0x00;
  bytes_[kRegVersion] = power_on.version;
  bytes_[kRegGpioOut] = kGpioWriteProtect;
}

uint8_t Registers::ReadByte(uint16_t index) const {
  if (index == kRegGpioIn) return bytes_[kRegGpioOut];
  return bytes_[index];
}

void Registers::WriteByte(uint16_t index, uint8_t value) {
  switch (index) {
    case kRegChipId:
    case kRegChipId + 1:
    case kRegChipId + 2:
    case kRegChipId + 3:
    case kRegVersion:
    case kRegGpioIn:
      return;
    case kRegStatus: {
      constexpr uint8_t kOwn = kStatusBootFromFlash | kStatusI2cNack;
      bytes_[index] = static_cast<uint8_t>((bytes_[index] & kOwn) | (value & ~kOwn));
      return;
    }
    default:
      bytes_[index] = value;
  }
}

uint32_t Registers::Read(uint16_t index, uint8_t len) const {
  uint32_t value = 0;
  for (uint8_t i = 0; i < len && i < 4; ++i) {
    value |= uint32_t{ReadByte(static_cast<uint16_t>(index + i))} << (8 * i);
  }
  return value;
}

void Registers::Write(uint16_t index, uint8_t len, uint32_t value) {
  for (uint8_t i = 0; i < len && i < 4; ++i) {
    WriteByte(static_cast<uint16_t>(index + i), static_cast<uint8_t>(value >> (8 * i)));
  }
}

void Registers::SetI2cNack(bool nack) {
  uint8_t& status = bytes_[kRegStatus];
  status = static_cast<uint8_t>(nack ? (status | kStatusI2cNack) : (status & ~kStatusI2cNack));
}

uint32_t ParamStore::Read(uint8_t index, uint8_t len) const {
  uint32_t value = 0;
  for (uint8_t i = 0; i < len && i < 4; ++i) {
    value |= uint32_t{bytes_[static_cast<uint8_t>(index + i)]} << (8 * i);
  }
  return value;
}

void ParamStore::Write(uint8_t index, uint8_t len, uint32_t value) {
  for (uint8_t i = 0; i < len && i < 4; ++i) {
    bytes_[static_cast<uint8_t>(index + i)] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace emu
