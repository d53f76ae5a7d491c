// The ZEKTA extension unit, from the device's side: a 30-byte command block on selector 1 and a
// 256-byte data block on selector 2. A read command (byte 3 0xD0) fills the data block for the
// next get; a write command (0xD1) stores the data block set before it. Both address the
// chip's registers: class byte 7 is the high byte of the index, byte 10 the low byte, byte 14
// the count (at most 32).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "emu/chip.h"

namespace emu {

class ZektaUnit {
 public:
  // {C66D125B-0480-0844-8C26-B8363A84DE63} as the unit descriptor carries it.
  static constexpr std::array<uint8_t, 16> kGuid = {0x5B, 0x12, 0x6D, 0xC6, 0x80, 0x04, 0x44, 0x08,
                                                    0x8C, 0x26, 0xB8, 0x36, 0x3A, 0x84, 0xDE, 0x63};
  static constexpr size_t kCommandBytes = 30;
  static constexpr size_t kDataBytes = 256;

  explicit ZektaUnit(Chip& chip) : chip_(chip) {}

  // Inside the front end's Transfer.
  bool Set(uint8_t selector, std::span<const uint8_t> data);
  bool Get(uint8_t selector, std::span<uint8_t> data);

 private:
  Chip& chip_;
  std::array<uint8_t, kDataBytes> written_{};
  std::optional<std::array<uint8_t, kDataBytes>> read_;
};

}  // namespace emu
