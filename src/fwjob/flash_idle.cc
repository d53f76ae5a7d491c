#include "fwjob/flash_idle.h"
#include "fwjob/job_device.h"

#include "devlib/storage/sflash_wire.h"

bool fwjob_WaitFlashIdle() {
  // A job that failed a moment ago may have left a program or erase running.
  return devlib::sflash_wire::WaitStatus(fwjob_DeviceIndex(), devlib::sflash_wire::kStatusBusy, 0);
}
