// The bridge chip's register file: 16-bit index, byte-wide registers read and written 1 to 4 at a
// time, low byte first. A few registers are the chip's own (id, status, version, GPIO); the rest
// are plain storage.
#pragma once

#include <cstdint>
#include <vector>

namespace emu {

inline constexpr uint16_t kRegChipId = 0x0000;  // 4 bytes, read-only
inline constexpr uint16_t kRegStatus = 0x0005;
inline constexpr uint16_t kRegBusMode = 0x0006;
inline constexpr uint16_t kRegVersion = 0x000A;  // read-only
inline constexpr uint16_t kRegGpioOut = 0x0080;
inline constexpr uint16_t kRegGpioIn = 0x0084;  // read-only: the levels of the outputs

inline constexpr uint8_t kStatusBootFromFlash = 0x80;  // strap, read-only
inline constexpr uint8_t kStatusI2cNack = 0x10;        // last I2C transfer unacknowledged
inline constexpr uint8_t kGpioWriteProtect = 0x80;     // drives the EEPROM's WP pin

// Low byte of the chip id register for a chip generation.
uint8_t ChipIdForGen(uint8_t gen);

class Registers {
 public:
  struct PowerOn {
    uint8_t chip_id = 0x51;
    bool boot_from_flash = false;
    uint8_t version = 0x90;
  };

  explicit Registers(const PowerOn& power_on);

  // len 1..4 (callers check); the index wraps at 0xFFFF.
  uint32_t Read(uint16_t index, uint8_t len) const;
  void Write(uint16_t index, uint8_t len, uint32_t value);

  uint8_t ReadByte(uint16_t index) const;
  void WriteByte(uint16_t index, uint8_t value);

  void SetI2cNack(bool nack);
  bool WriteProtectPin() const { return (bytes_[kRegGpioOut] & kGpioWriteProtect) != 0; }

 private:
  std::vector<uint8_t> bytes_;
};

// The HID parameter store: 256 byte-wide parameters, 1 to 4 at a time, low byte first.
class ParamStore {
 public:
  uint32_t Read(uint8_t index, uint8_t len) const;
  void Write(uint8_t index, uint8_t len, uint32_t value);

 private:
  uint8_t bytes_[256] = {};
};

}  // namespace emu
