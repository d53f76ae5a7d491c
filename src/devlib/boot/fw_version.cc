// ovVidHidCls_GetFwVersion: the version the dialog shows, found where each generation keeps it.
#include <array>

#include "devlib/boot/boot_generations.h"
#include "devlib/boot/boot_memory.h"
#include "devlib/boot/boot_queries.h"
#include "devlib/core/entry_points.h"

namespace devlib {
namespace {

using namespace boot_memory;

using Version = std::array<uint8_t, 2>;  // major, minor

// Chips from version 0xA0 on point at the version through an offset in the configuration page.
constexpr uint8_t kChipVersionWithOffset = 0xA0;
constexpr uint32_t kVersionOffsetAt = 0x32;
// Older chips keep it at a fixed place after the configuration page.
constexpr uint32_t kVersionAt = 0x154;

HResult FromVersionOffset(Version& version) {
  PrepareEeprom(0);
  uint8_t page = 0;
  HResult status = DispatchEepromRead(0, 1, std::span(&page, 1));
  if (status != S_OK) return status;
  uint8_t offset = 0;
  status = DispatchEepromRead(0, PageAddress(page, kVersionOffsetAt), std::span(&offset, 1));
  if (status != S_OK) return status;
  return DispatchEepromRead(0, PageAddress(page, uint32_t{offset} + 2), version);
}

HResult FromFlash(Version& version) {
  BootHeader header{};
  const HResult status = FlashRead(0, 0, header);
  if (status != S_OK) return status;
  return FlashRead(0, PageAddress(header[1], kVersionAt), version);
}

HResult FromEeprom(Version& version) {
  PrepareEeprom(0);
  BootHeader header{};
  const HResult status = DispatchEepromRead(0, 0, header);
  if (status != S_OK) return status;
  return DispatchEepromRead(0, PageAddress(header[1], kVersionAt), version);
}

// Without the chip version there is no telling which of the three places holds the version.
HResult FwVersionGen1(uint8_t* major, uint8_t* minor) {
  uint32_t chip_version = 0;
  if (ovVidHidCls_RegRead(kRegChipVersion, 1, &chip_version) != S_OK) return E_FAIL;
  Version version{};
  HResult status = S_OK;
  if ((chip_version & 0xFF) >= kChipVersionWithOffset) {
    status = FromVersionOffset(version);
  } else if (BootsFromFlash(0)) {
    status = FromFlash(version);
  } else {
    status = FromEeprom(version);
  }
  if (status != S_OK) return status;
  *major = version[0];
  *minor = version[1];
  return S_OK;
}

}  // namespace

HResult ovVidHidCls_GetFwVersion(uint8_t* major, uint8_t* minor) {
  const DeviceEntry* slot = DeviceSlot(0);
  if (major == nullptr || minor == nullptr || slot == nullptr || slot->Handle == nullptr)
    return E_FAIL;
  switch (slot->ChipGen) {
    case 1:
      return FwVersionGen1(major, minor);
    case 2:
      return FwVersionGen2(major, minor);
    case 5:
      return FwVersionGen5(major, minor);
    default:
      return E_FAIL;
  }
}

}  // namespace devlib
