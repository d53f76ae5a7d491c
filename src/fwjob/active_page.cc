/*
 * Routes active-page requests to the flash or the EEPROM routines, refusing them while no device
 * is open. The short forms take the memory from the boot-source bit and pass it to the forms that
 * accept the caller's choice. The validity query instead reads the boot header itself, so that it
 * can tell an invalid header from a failed read.
 */
#include "fwjob/active_page.h"

#include "fwjob/boot_source.h"
#include "fwjob/flash_layout.h"
#include "fwjob/fw_eeprom.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "fwjob/job_targets.h"

bool Fw_GetActivePage(uint8_t* page) {
  if (!g_fwJobState.g_device) return false;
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
  if (header.signature != BootHeader::kSignature) {
    // An invalid header is still a successful answer: the result is true with an empty page, so
    // callers must test both.
    page->reset();
    return true;
  }
  // Each memory has its own Page_0 selector; any other value in the header counts as page 1.
  const uint8_t page0 = flash ? kFlashPage0Selector : BootHeader::kPage0Selector;
  *page = header.pageSelector != page0 ? 1 : 0;
  return true;
}
