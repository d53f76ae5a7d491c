// The active page of whichever boot memory the open device starts from.
#pragma once

#include <cstdint>
#include <optional>

// False when no device connection is open; otherwise the flash or the EEPROM form, by the
// boot-source bit.
bool Fw_GetActivePage(uint8_t* page);
bool Fw_SetActivePage(uint8_t layout, uint8_t page);
// The same on the memory the caller names (true: the flash), for callers that read the boot
// source themselves.
bool Fw_GetActivePageOf(bool flash, uint8_t* page);
bool Fw_SetActivePageOf(bool flash, uint8_t layout, uint8_t page);

// The active page when the boot header is valid (its signature is the boot signature), nullopt
// when it is not; false when it or the boot source cannot be read.
bool Fw_GetValidActivePage(std::optional<uint8_t>* page);
