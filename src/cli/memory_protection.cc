#include "cli/memory_protection.h"

#include "devlib/ovvidhidcls.h"

namespace cli {
namespace {

std::string Why(devlib::WriteProtectStep step) {
  return step == devlib::WriteProtectStep::kReadFailed
             ? "the GPIO levels (register 0x84) cannot be read"
             : "the GPIO outputs (register 0x80) did not take the write";
}

}  // namespace

std::string LiftFailure(devlib::WriteProtectStep step) {
  return "cannot lift the write protection: " + Why(step) + "; nothing written";
}

std::string RestoreFailure(devlib::WriteProtectStep step) {
  return "cannot set the write protection again: " + Why(step);
}

int WithFlashProtectionLifted(const Context& context, int index, const std::string& what,
                              const std::function<bool()>& change) {
  const bool lifted = devlib::sflash_SetProtection(index, 0) == 1;
  const bool changed = lifted && change();
  const bool restored = devlib::sflash_SetProtection(index, 1) == 1;

  int status = kExitOk;
  if (!lifted) {
    status = context.Fail("cannot lift the flash's block protection; nothing written");
  } else if (!changed) {
    status = context.Fail("cannot " + what);
  }
  if (!restored) status = context.Fail("cannot set the flash's block protection again");
  return status;
}

}  // namespace cli
