/*
 * Answers what a boot job must know about the device's boot memory before it reads or writes
 * there. The boot-source bit selects the flash or the EEPROM, and the active-page calls forward to
 * that memory's own routines. The flag-byte functions are pure computations, while the other calls
 * depend on the current device or the shared job state.
 */
#include "fwjob/boot_memory.h"

#include <cstdint>

#include "devlib/ovvidhidcls.h"
#include "fwjob/flash_layout.h"
#include "fwjob/fw_eeprom.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "fwjob/job_targets.h"

namespace fwjob {

bool fwjob_BootsFromFlash() {
  uint32_t value = 0;
  // A negative result is a failed read; the bit is tested only after a successful one.
  return devlib::ovVidHidCls_Dev_RegRead(fwjob_DeviceIndex(), devlib::kRegBootSource, 1, &value) >=
             0 &&
         (value & devlib::kBootFromFlash) != 0;
}

namespace {

constexpr uint8_t kPassedThrough = 0x05;  // bits 0 and 2
constexpr uint8_t kBit1 = 0x02;

bool InvertsBit1(uint8_t layout) {
  return layout == 5 || layout == 7 || layout == 8;
}

}  // namespace

uint8_t Fw_EepromFlagByte(uint8_t layout, uint8_t deviceSetting) {
  uint8_t flags = deviceSetting & kPassedThrough;
  // With setting 0x00, layout 7 gives 0x02 and layout 6 gives 0x00.
  if (InvertsBit1(layout) && (deviceSetting & kBit1) == 0) flags |= kBit1;
  return flags;
}

uint8_t Fw_FlashFlagByte(uint8_t deviceSetting) {
  return deviceSetting & kPassedThrough;
}

bool Fw_GetActivePage(uint8_t* page) {
  if (!g_fwJobState.g_device) return false;
  // A failed boot-source read counts as EEPROM here, whereas Fw_GetValidActivePage returns false
  // for an unknown source.
  return Fw_GetActivePageOf(fwjob_BootsFromFlash(), page);
}

bool Fw_SetActivePage(uint8_t layout, uint8_t page) {
  if (!g_fwJobState.g_device) return false;
  return Fw_SetActivePageOf(fwjob_BootsFromFlash(), layout, page);
}

bool Fw_GetActivePageOf(bool flash, uint8_t* page) {
  if (!g_fwJobState.g_device) return false;
  return flash ? FwFlash_GetActivePage(page) : FwEeprom_GetActivePage(page);
}

bool Fw_SetActivePageOf(bool flash, uint8_t layout, uint8_t page) {
  if (!g_fwJobState.g_device) return false;
  return flash ? FwFlash_SetActivePage(layout, page) : FwEeprom_SetActivePage(layout, page);
}

bool Fw_GetValidActivePage(std::optional<uint8_t>* page) {
  if (!g_fwJobState.g_device) return false;
  // A boot source that cannot be read names no memory; guessing the EEPROM would report its page.
  const FwBootSource source = fwjob_ReadBootSource(fwjob_DeviceIndex());
  if (source == FwBootSource::kUnknown) return false;
  const bool flash = source == FwBootSource::kFlash;
  BootHeader header;
  if (!(flash ? FwFlash_ReadBootHeader(&header) : FwEeprom_ReadBootHeader(&header))) return false;
  // The selector means something only under a valid signature, so this test comes before the page
  // is derived.
  if (header.signature != BootHeader::kSignature) {
    page->reset();
    return true;
  }
  const uint8_t page0 = flash ? kFlashPage0Selector : BootHeader::kPage0Selector;
  *page = header.pageSelector != page0 ? 1 : 0;
  return true;
}

// Only a result of exactly 1 counts as idle; anything else makes the caller give up before
// reading.
bool fwjob_WaitFlashIdle() {
  // A job that failed a moment ago may have left a program or erase running.
  return devlib::sflash_WaitIdle(fwjob_DeviceIndex()) == 1;
}

}  // namespace fwjob
