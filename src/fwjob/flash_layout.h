// The layouts of the SPI flash: where a boot download puts its pieces in the flash of a device
// that boots from flash, and the numbered slots of a slotted flash. Each page's image sits at
// kFlashImagePage0Addr plus the page offset of its EepromLayout, and boot header byte 1 holds
// that image address >> 8.

#pragma once

#include <array>
#include <cstdint>

#include "devlib/ovvidhidcls.h"
#include "fwjob/eeprom_layout.h"

namespace fwjob {

inline constexpr uint32_t kFlashSectorBytes = devlib::kSFlashSectorSize;

// The BootHeader, alone in its sector.
inline constexpr uint32_t kFlashBootHeaderAddr = 0x0000;
// Per page: a copy of kFlashConfigBlockBytes image bytes from kFlashConfigBlockImageOffset.
inline constexpr std::array<uint32_t, 2> kFlashConfigBlockAddr{0x1000, 0x2000};
inline constexpr uint32_t kFlashConfigBlockBytes = 256;
inline constexpr uint32_t kFlashConfigBlockImageOffset = 0x54;
// Per page: a sector erased whenever that page is downloaded.
inline constexpr std::array<uint32_t, 2> kFlashPageEraseSectorAddr{0x3000, 0x4000};
inline constexpr uint32_t kFlashImagePage0Addr = 0x5000;

inline constexpr uint8_t kFlashPage0Selector = kFlashImagePage0Addr >> 8;  // 0x50

// The flash address of a page's image (page 1 only for a two-page layout).
constexpr uint32_t FlashImageAddr(const EepromLayout& layout, unsigned page) {
  return kFlashImagePage0Addr + (page == 1 ? layout.page1Offset : 0u);
}

// Header byte 1 that selects a page: 0x50, or 0x58, 0x60, 0x70, 0x90 for Page_1.
constexpr uint8_t FlashPageSelector(const EepromLayout& layout, unsigned page) {
  return static_cast<uint8_t>(FlashImageAddr(layout, page) >> 8);
}

// Numbered slots of the SPI flash: slot n starts at n times the slot size, and bytes 7 to 10 of
// a slot carry its header. The header in slot 0 names the slot written last.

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

}  // namespace fwjob
