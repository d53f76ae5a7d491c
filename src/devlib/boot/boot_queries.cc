// The boot header, the configuration byte, the build time and the derived device properties.
#include "devlib/boot/boot_queries.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "devlib/base/chip.h"
#include "devlib/base/library_state.h"
#include "devlib/boot/boot_memory.h"
#include "devlib/core/entry_points.h"

namespace devlib {
namespace {

using namespace boot_memory;

// Relative to the configuration page that header byte 1 selects, unlike kBuildTimeAt, which goes
// to the EEPROM read as it stands.
constexpr uint32_t kConfigByteAt = 0x156;
constexpr uint32_t kBuildTimeAt = 0x0164;

bool Slot0Used() {
  const DeviceEntry* slot = DeviceSlot(0);
  return slot != nullptr && slot->Handle != nullptr;
}

// Reads from whichever memory device 0 boots from.
HResult BootMemoryRead(bool flash, uint32_t address, std::span<uint8_t> out) {
  return flash ? FlashRead(0, address, out) : EepromRead(0, address, out);
}

}  // namespace

// Header bytes 12 34 56 78 (hex) give 0x78563412. Each byte is widened to uint32_t before its
// shift, because a byte of 0x80 or more shifted by 24 as an int would run into the sign bit.
HResult ovVidHidCls_GetBootHeader(uint32_t* out) {
  if (out == nullptr || !Slot0Used()) return E_FAIL;
  BootHeader header{};
  const HResult status = BootMemoryRead(BootsFromFlash(0), 0, header);
  if (status != S_OK) return status;
  *out =
      header[0] | uint32_t{header[1]} << 8 | uint32_t{header[2]} << 16 | uint32_t{header[3]} << 24;
  return S_OK;
}

HResult ovVidHidCls_GetBootConfigByte(uint8_t* out) {
  if (out == nullptr || !Slot0Used()) return E_FAIL;
  // Asked once and used for both reads, so the page number and the byte it leads to come from the
  // same memory.
  const bool flash = BootsFromFlash(0);
  BootHeader header{};
  HResult status = BootMemoryRead(flash, 0, header);
  if (status != S_OK) return status;
  uint8_t value = 0;
  status = BootMemoryRead(flash, PageAddress(header[1], kConfigByteAt), std::span(&value, 1));
  if (status != S_OK) return status;
  *out = value;
  return S_OK;
}

HResult ovVidHidCls_GetFwBuildTime(std::span<char, kBuildDateChars> date,
                                   std::span<char, kBuildTimeChars> time) {
  if (date.data() == nullptr || time.data() == nullptr || !Slot0Used()) return E_FAIL;
  // The build time is read through the EEPROM path whatever device 0 boots from, and the
  // preparation comes before the dispatch as in the version query.
  PrepareEeprom(0);
  // Bytes 24, 3, 15, 9, 5, 7, 'A' come out as "3/15/24" and "9:5:7 A": the first byte is printed
  // last in the date, and numbers are not zero-padded.
  std::array<uint8_t, 7> d{};
  const HResult status = DispatchEepromRead(0, kBuildTimeAt, d);
  if (status != S_OK) return status;
  // Three decimal bytes and their separators always fit; snprintf only bounds it.
  std::snprintf(date.data(), date.size(), "%d/%d/%d", d[1], d[2], d[0]);
  std::snprintf(time.data(), time.size(), "%d:%d:%d %c", d[3], d[4], d[5], static_cast<char>(d[6]));
  return S_OK;
}

HResult ovVidHidCls_GetDevProperty(int id, uint32_t* out) {
  if (out == nullptr) return E_FAIL;
  uint32_t chip_version = 0;
  // Read before the id is looked at, so an unreadable chip version fails the call even for an
  // unknown id.
  if (ovVidHidCls_RegRead(kRegChipVersion, 1, &chip_version) != S_OK) return E_FAIL;
  chip_version &= 0xFF;
  switch (id) {
    case kDevPropertyFeatures: {
      uint32_t features = 0;
      if (ovVidHidCls_RegRead(kRegFeatures, 1, &features) != S_OK) return E_FAIL;
      // Bit 0 is the inverse of the register's bit 0 and bit 1 is set for every chip. A register
      // value of 0 gives 0x03, which becomes 0x63 on chip 0x30, 0x17 on 0x32 and 0x6B on the
      // others.
      uint32_t value = (~features & 0x01) | 0x02;
      if (chip_version == 0x30) {
        value |= 0x60;
      } else if (chip_version == 0x32) {
        value |= 0x14;
      } else {
        value |= 0x68;
      }
      *out = value;
      return S_OK;
    }
    case kDevPropertyChipVersion:
      *out = chip_version;
      return S_OK;
    default:
      *out = 0;
      return S_OK;
  }
}

}  // namespace devlib
