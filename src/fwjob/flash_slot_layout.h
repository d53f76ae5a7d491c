// Numbered slots of the SPI flash: slot n starts at n times the slot size, and bytes 7 to 10 of
// a slot carry its header. The header in slot 0 names the slot written last.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint32_t kSmallFlashSlotBytes = 4096;
inline constexpr uint32_t kLargeFlashSlotBytes = 65536;

inline constexpr uint32_t kFlashSlotHeaderAt = 7;
inline constexpr uint8_t kFlashSlotSignature = 0x26;
// The slot content up to and including the header.
inline constexpr uint32_t kFlashSlotHeaderEnd = kFlashSlotHeaderAt + 4;

constexpr uint32_t FlashSlotBytes(bool smallSlots) {
  return smallSlots ? kSmallFlashSlotBytes : kLargeFlashSlotBytes;
}

// [signature, slot number, configuration byte, second configuration byte]
constexpr std::array<uint8_t, 4> FlashSlotHeader(uint8_t slot, uint8_t config, uint8_t config2) {
  return {kFlashSlotSignature, slot, config, config2};
}
