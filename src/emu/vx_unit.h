// The VX5210 bridge's extension unit, from the device's side. Selector 2 is its command control
// (registers, bridge memory words, one- or two-byte I2C transfers, the command-mode query);
// selector 1 the memory control of the bridge memory protocol (address, data pieces, length,
// CRC-16 of what arrived, commit, block read, control registers). Both take 32 or 33 bytes, and
// a get returns the answer of the last set of that control, as long as the get asks.
//
// The bridge memory is the boot EEPROM as the bridge itself reaches it; its first 47 bytes are
// the generation-2 boot header. A commit stores only while the three control registers 0xBF76,
// 0x0109 and 0x0107 are set for writing, and, like the EEPROM itself, nothing while the
// write-protect pin is high.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emu/chip.h"

namespace emu {

class VxUnit {
 public:
  // {AAB8F252-8ED1-4972-8CED-96B17F04408B} as the unit descriptor carries it.
  static constexpr std::array<uint8_t, 16> kGuid = {0x52, 0xF2, 0xB8, 0xAA, 0xD1, 0x8E, 0x72, 0x49,
                                                    0x8C, 0xED, 0x96, 0xB1, 0x7F, 0x04, 0x40, 0x8B};
  static constexpr uint8_t kMemoryControl = 1;
  static constexpr uint8_t kCommandControl = 2;
  static constexpr uint16_t kRegUnlock = 0xBF76;
  static constexpr uint16_t kRegLock = 0x0107;
  static constexpr uint16_t kRegMode = 0x0109;
  // Power-on values of the control registers: locked.
  static constexpr uint8_t kUnlockPowerOn = 0x00;
  static constexpr uint8_t kLockPowerOn = 0x01;
  static constexpr uint8_t kModePowerOn = 0x0C;

  // Powers up in command mode 1 with the control registers locked. factory_header: a device
  // without saved memories comes with a boot header and strings in its (erased) EEPROM.
  VxUnit(Chip& chip, bool factory_header);

  // Inside the front end's Transfer.
  bool Set(uint8_t selector, std::span<const uint8_t> data);
  bool Get(uint8_t selector, std::span<uint8_t> data);

  uint8_t mode() const { return mode_; }
  void set_mode(uint8_t mode) { mode_ = mode; }

 private:
  bool OnCommand(std::span<const uint8_t> data);
  bool OnCommandMode2(std::span<const uint8_t> data);
  bool OnMemory(std::span<const uint8_t> data);
  bool I2cWrite(std::span<const uint8_t> data);
  bool I2cRead(std::span<const uint8_t> data);
  bool Commit();
  uint8_t MemoryByte(uint32_t address);
  void StoreMemory(uint32_t address, std::span<const uint8_t> bytes);
  uint16_t Register16(uint16_t index);

  Chip& chip_;
  uint8_t mode_ = 1;
  uint16_t word_address_ = 0;   // command 0x00
  uint16_t register_ = 0;       // command 0x01
  uint16_t block_address_ = 0;  // memory control 0x00
  uint16_t block_length_ = 0;   // memory control 0x02
  uint16_t control_register_ = 0;
  std::vector<uint8_t> received_;
  std::optional<std::vector<uint8_t>> command_answer_;
  std::optional<std::vector<uint8_t>> memory_answer_;
};

// CRC-16/XMODEM, as the bridge checks received data.
uint16_t VxCrc16(std::span<const uint8_t> bytes);

}  // namespace emu
