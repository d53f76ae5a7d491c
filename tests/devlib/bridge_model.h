// A small HID bridge behind the fake backend: byte registers (the chip id in register 0), a
// 64 KiB boot EEPROM at I2C address 0xA0 with a two-byte word address sent high byte first, and
// the short, data and extended feature-report exchange that reaches them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "support/fake_hid.h"

namespace devlib_test {

class BridgeModel {
 public:
  explicit BridgeModel(testing_support::FakeHidBackend& hid, uint8_t chip_id = 0x10)
      : eeprom(0x10000, 0xFF) {
    registers[0] = chip_id;
    hid.OnSet([this](const std::string&, std::span<const uint8_t> report) { return Set(report); });
    hid.OnGet([this](const std::string&, std::span<uint8_t> buffer) { return Get(buffer); });
  }

  std::array<uint8_t, 0x10000> registers{};
  std::vector<uint8_t> eeprom;
  bool extended = true;  // takes report 0x97

 private:
  // The EEPROM takes the first two bytes it is sent as its word address, high byte first.
  static uint16_t WordAddress(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1]) : 0;
  }

  bool Set(std::span<const uint8_t> report) {
    const uint8_t id = report[0];
    const std::span<const uint8_t> data = report.subspan(1);
    if (id == 0x97 && !extended) return false;
    if (id == 0x87 || id == 0x97) {
      command_.assign(data.begin(), data.end());
      command_id_ = id;
      if (id == 0x97 && data[0] == 0x0D && data[2] == 0xA0) {
        // Sub-address and data are one byte stream to the EEPROM.
        const uint8_t sub_len = data[4];
        std::vector<uint8_t> stream(data.begin() + 5, data.begin() + 5 + sub_len);
        const uint8_t len = data[5 + sub_len];
        stream.insert(stream.end(), data.begin() + 6 + sub_len, data.begin() + 6 + sub_len + len);
        const uint16_t address = WordAddress(stream);
        for (size_t i = 2; i < stream.size(); ++i)
          eeprom[(address + i - 2) & 0xFFFF] = stream[i];
      }
      return true;
    }
    if (id == 0x93 && command_id_ == 0x87) {
      if (command_[0] == 0x01) WriteRegisters(data[0], data[1], data.subspan(2));
      if (command_[0] == 0x09)
        WriteRegisters(static_cast<uint16_t>(data[0] | data[1] << 8), data[2], data.subspan(3));
    }
    return true;
  }

  void WriteRegisters(uint16_t index, uint8_t len, std::span<const uint8_t> values) {
    for (size_t i = 0; i < len; ++i)
      registers[(index + i) & 0xFFFF] = values[i];
  }

  bool Get(std::span<uint8_t> buffer) {
    std::fill(buffer.begin(), buffer.end(), 0);
    if (command_id_ == 0x87 && (command_[0] == 0x00 || command_[0] == 0x08)) {
      const uint16_t index =
          command_[0] == 0x00 ? command_[1] : static_cast<uint16_t>(command_[1] | command_[2] << 8);
      for (size_t i = 0; i < 4; ++i)
        buffer[i] = registers[(index + i) & 0xFFFF];
      return true;
    }
    if (command_id_ == 0x97 && command_[0] == 0x0C) {
      const uint8_t sub_len = command_[4];
      const uint16_t address = WordAddress(std::span<const uint8_t>(command_).subspan(5, sub_len));
      const uint8_t len = command_[5 + sub_len];
      buffer[0] = len;
      for (size_t i = 0; i < len && i + 1 < buffer.size(); ++i)
        buffer[i + 1] = eeprom[(address + i) & 0xFFFF];
      return true;
    }
    return true;
  }

  std::vector<uint8_t> command_;
  uint8_t command_id_ = 0;
};

}  // namespace devlib_test
