// What the command line says when the boot memory's write protection could not be driven.
#pragma once

#include <string>

#include "devlib/ovvidhidcls.h"

namespace cli {

// For a lift that failed: nothing was written after it.
std::string LiftFailure(devlib::WriteProtectStep step);
// For a restore that failed: the memory is left writable.
std::string RestoreFailure(devlib::WriteProtectStep step);

}  // namespace cli
