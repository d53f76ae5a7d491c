/*
 * Looks up numbered layouts, converts the boot header to and from its four bytes, and stops the
 * build if the layout table contradicts itself.
 */
#include "fwjob/eeprom_layout.h"

namespace fwjob {

const EepromLayout* FindEepromLayout(unsigned layout) {
  if (layout >= kEepromLayouts.size()) return nullptr;
  return &kEepromLayouts[layout];
}

BootHeader BootHeader::FromBytes(std::span<const uint8_t, kSize> bytes) {
  // Any four bytes convert, whatever the signature says.
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::array<uint8_t, BootHeader::kSize> BootHeader::Bytes() const {
  return {signature, pageSelector, flags, reserved};
}

namespace {

// Every page must hold the largest image, and the selector must name where Page_1 starts.
constexpr bool LayoutsConsistent() {
  for (const EepromLayout& layout : kEepromLayouts) {
    if (layout.TwoPages()) {
      if (layout.page1Selector != layout.page1Offset >> 8) return false;
      // Page_0 starts at 0, so its largest image must end no later than Page_1 begins.
      if (layout.largestImage > layout.page1Offset) return false;
      // Layout 0 just fits: 0x0800 + 2048 = 4096, its whole capacity.
      if (layout.page1Offset + layout.largestImage > layout.capacity) return false;
    } else if (layout.pages != 1 || layout.page1Offset != 0 || layout.page1Selector != 0 ||
               layout.largestImage > layout.capacity) {
      return false;
    }
  }
  return true;
}
static_assert(LayoutsConsistent());

}  // namespace

}  // namespace fwjob
