#include "fwjob/boot_source.h"

#include <cstdint>

#include "devlib/ovvidhidcls.h"
#include "fwjob/job_device.h"

namespace {

constexpr uint16_t kRegBootSource = 0x05;
constexpr uint32_t kBootSourceFlash = 0x80;

}  // namespace

bool fwjob_BootsFromFlash() {
  uint32_t value = 0;
  return devlib::ovVidHidCls_Dev_RegRead(fwjob_DeviceIndex(), kRegBootSource, 1, &value) >= 0 &&
         (value & kBootSourceFlash) != 0;
}
