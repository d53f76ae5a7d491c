// The boot memory's write protection as the front ends drive it around a download: bit 7 of
// GPIO register 0x80 of device 0, whose levels read back through register 0x84. Both go through
// the job engine's device connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The GPIO byte last read from the device.
extern uint32_t g_gpio;

// Clears the bit (the hold before a download); false when a register could not be reached, and
// nothing is written when the read failed.
bool fwjob_HoldWriteProtect();

// Sets the bit again; nullopt when done, otherwise the status text of the step that failed
// ("GPIO Read Error..." or "GPIO Write Error...").
std::optional<std::string> fwjob_ReleaseWriteProtect();
