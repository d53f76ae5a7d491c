// The boot memory's write protection and the SPI flash's block protection as the commands drive
// them. First, what the command line says when the write protection could not be driven.

#pragma once

#include <functional>
#include <string>

#include "cli/command.h"
#include "devlib/ovvidhidcls.h"

namespace cli {

// For a lift that failed: nothing was written after it.
std::string LiftFailure(devlib::WriteProtectStep step);
// For a restore that failed: the memory is left writable.
std::string RestoreFailure(devlib::WriteProtectStep step);

// Changing an SPI flash as every flash writer does: its block protection lifted for the change
// and set again afterwards, whatever the change did.

// Runs change (true: it worked) on device index with the protection lifted. The exit status,
// after a message for each step that failed; what names the change ("write 4 bytes at ...").
int WithFlashProtectionLifted(const Context& context, int index, const std::string& what,
                              const std::function<bool()>& change);

}  // namespace cli
