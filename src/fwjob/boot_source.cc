#include "fwjob/boot_source.h"

#include <cstdint>

#include "devlib/ovvidhidcls.h"

namespace {

constexpr uint16_t kRegBootSource = 0x05;
constexpr uint32_t kBootSourceFlash = 0x80;

}  // namespace

bool fwjob_BootsFromFlash() {
  uint32_t value = 0;
  return devlib::ovVidHidCls_RegRead(kRegBootSource, 1, &value) >= 0 &&
         (value & kBootSourceFlash) != 0;
}
