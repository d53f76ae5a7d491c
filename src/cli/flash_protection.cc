#include "cli/flash_protection.h"

#include "devlib/ovvidhidcls.h"

namespace cli {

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
