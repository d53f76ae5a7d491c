/*
 * Reads one register and tests its boot-source bit, looking at the value only if the read
 * succeeded.
 */
#include "fwjob/boot_source.h"

#include <cstdint>

#include "devlib/ovvidhidcls.h"
#include "fwjob/job_device.h"

bool fwjob_BootsFromFlash() {
  uint32_t value = 0;
  return devlib::ovVidHidCls_Dev_RegRead(fwjob_DeviceIndex(), devlib::kRegBootSource, 1, &value) >=
             0 &&
         (value & devlib::kBootFromFlash) != 0;
}
