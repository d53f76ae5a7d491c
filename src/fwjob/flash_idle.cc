#include "fwjob/flash_idle.h"

#include "devlib/storage/sflash_wire.h"

bool fwjob_WaitFlashIdle() {
  // A job that failed a moment ago may have left a program or erase running.
  return devlib::sflash_wire::WaitStatus(0, devlib::sflash_wire::kStatusBusy, 0);
}
