// What every boot-memory job shares: the numbered layouts of the boot memory (pages, where Page_1
// starts, how large an image may be) and the four-byte boot header that makes a page active.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace fwjob {

// The boot EEPROM on the bridge's I2C master: its bus address (8-bit form) and the length of
// its word address, most significant byte first.
inline constexpr uint8_t kEepromDevAddr = 0xA0;
inline constexpr uint8_t kEepromSubAddrLen = 2;

struct EepromLayout {
  uint8_t pages;          // 1 or 2
  uint16_t page1Offset;   // where Page_1 starts; 0 for a single-page layout
  uint8_t page1Selector;  // header byte 1 that selects Page_1 (page1Offset >> 8); 0 if none
  uint32_t largestImage;  // the largest image file a job accepts, checksum bytes included
  uint32_t capacity;      // bytes the erasing download fills with 0xFF

  constexpr bool TwoPages() const { return pages == 2; }
};

// Indexed by the job's layout number.
inline constexpr std::array<EepromLayout, 9> kEepromLayouts{{
    {2, 0x0800, 0x08, 2048, 4096},
    {1, 0, 0, 4096, 4096},
    {2, 0x1000, 0x10, 4096, 8192},
    {1, 0, 0, 8192, 8192},
    {2, 0x2000, 0x20, 8192, 16384},
    {1, 0, 0, 16384, 16384},
    {2, 0x2000, 0x20, 8192, 32768},
    {2, 0x4000, 0x40, 16384, 32768},
    {1, 0, 0, 20480, 32768},
}};

// The layout of a layout number, or null for a number that names none (above 8).
const EepromLayout* FindEepromLayout(unsigned layout);

// The first four bytes of the boot memory.
struct BootHeader {
  static constexpr uint8_t kSignature = 0x26;  // written only once the image has been validated
  static constexpr uint8_t kPage0Selector = 0x00;
  static constexpr size_t kSize = 4;

  uint8_t signature = 0;
  uint8_t pageSelector = 0;  // kPage0Selector, or the layout's page1Selector
  uint8_t flags = 0;         // boot option flags built from the job's device setting
  uint8_t reserved = 0;

  static BootHeader FromBytes(std::span<const uint8_t, kSize> bytes);
  std::array<uint8_t, kSize> Bytes() const;
};

}  // namespace fwjob
