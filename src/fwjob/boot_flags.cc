/*
 * Masks the device setting down to a boot header's flag byte, with bit 1 inverted for some EEPROM
 * layouts.
 */
#include "fwjob/boot_flags.h"

namespace {

constexpr uint8_t kPassedThrough = 0x05;  // bits 0 and 2
constexpr uint8_t kBit1 = 0x02;

bool InvertsBit1(uint8_t layout) {
  return layout == 5 || layout == 7 || layout == 8;
}

}  // namespace

uint8_t Fw_EepromFlagByte(uint8_t layout, uint8_t deviceSetting) {
  uint8_t flags = deviceSetting & kPassedThrough;
  // Layout 5 turns setting 0x05 into 0x07, and 0x07 into 0x05.
  if (InvertsBit1(layout) && (deviceSetting & kBit1) == 0) flags |= kBit1;
  return flags;
}

uint8_t Fw_FlashFlagByte(uint8_t deviceSetting) {
  return deviceSetting & kPassedThrough;
}
