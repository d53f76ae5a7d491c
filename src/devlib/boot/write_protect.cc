#include "devlib/boot/write_protect.h"

#include "devlib/base/chip.h"
#include "devlib/core/entry_points.h"

namespace devlib {
namespace {

// The outputs are written from the levels read just before, so no other GPIO output changes;
// without those levels nothing is written, since a guess would drive every output.
WriteProtectStep Drive(int index, bool protect) {
  uint32_t gpio = 0;
  if (ovVidHidCls_Dev_RegRead(index, kRegGpioIn, 1, &gpio) != S_OK)
    return WriteProtectStep::kReadFailed;
  gpio &= 0xFF;
  gpio = protect ? gpio | kWriteProtectBit : gpio & ~kWriteProtectBit;
  return ovVidHidCls_Dev_RegWrite(index, kRegGpioOut, 1, &gpio) == S_OK
             ? WriteProtectStep::kDone
             : WriteProtectStep::kWriteFailed;
}

}  // namespace

WriteProtectStep ovVidHidCls_Dev_LiftWriteProtect(int index) {
  return Drive(index, false);
}

WriteProtectStep ovVidHidCls_Dev_RestoreWriteProtect(int index) {
  return Drive(index, true);
}

}  // namespace devlib
