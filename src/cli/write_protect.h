// The boot memory's write protection as the dialog drives it around a download: bit 7 of GPIO
// register 0x80 of device 0, whose levels read back through register 0x84. Both go through the
// job engine's device connection, which must be open.
#pragma once

#include <optional>
#include <string>

namespace cli {

// Clears the bit (the dialog's hold step); false when a register could not be reached, and then
// nothing was written if the read failed.
bool ReleaseWriteProtection();

// Sets the bit again; nullopt when done, otherwise the status text that says which step failed
// ("GPIO Read Error..." or "GPIO Write Error...").
std::optional<std::string> RestoreWriteProtection();

}  // namespace cli
