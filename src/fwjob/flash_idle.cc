#include "fwjob/flash_idle.h"
#include "fwjob/job_device.h"

#include "devlib/ovvidhidcls.h"

bool fwjob_WaitFlashIdle() {
  // A job that failed a moment ago may have left a program or erase running.
  return devlib::sflash_WaitIdle(fwjob_DeviceIndex()) == 1;
}
