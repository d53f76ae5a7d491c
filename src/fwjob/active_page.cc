#include "fwjob/active_page.h"

#include "fwjob/boot_source.h"
#include "fwjob/fw_eeprom.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_state.h"

bool Fw_GetActivePage(uint8_t* page) {
  if (!g_fwJobState.g_device) return false;
  return fwjob_BootsFromFlash() ? FwFlash_GetActivePage(page) : FwEeprom_GetActivePage(page);
}

bool Fw_SetActivePage(uint8_t layout, uint8_t page) {
  if (!g_fwJobState.g_device) return false;
  return fwjob_BootsFromFlash() ? FwFlash_SetActivePage(layout, page)
                                : FwEeprom_SetActivePage(layout, page);
}
