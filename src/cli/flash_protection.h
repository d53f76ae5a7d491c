// Changing an SPI flash as every flash writer does: its block protection lifted for the change
// and set again afterwards, whatever the change did.
#pragma once

#include <functional>
#include <string>

#include "cli/command.h"

namespace cli {

// Runs change (true: it worked) on device index with the protection lifted. The exit status,
// after a message for each step that failed; what names the change ("write 4 bytes at ...").
int WithFlashProtectionLifted(const Context& context, int index, const std::string& what,
                              const std::function<bool()>& change);

}  // namespace cli
