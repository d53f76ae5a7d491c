// The boot memory of the worker's device (fwjob_DeviceIndex): which one it starts from, the flag
// byte a download writes into its header, its active page, and the flash's idle wait.

#pragma once

#include <cstdint>
#include <optional>

namespace fwjob {

// True when register 0x05 bit 7 (the boot-source bit) reads set: SPI flash. A clear bit or a
// failed read means the I2C EEPROM.
bool fwjob_BootsFromFlash();

// Byte 2 of a boot header: the boot option flags a download builds from the job's device setting.

// Bits 0 and 2 from the setting; bit 1 set only for layouts 5, 7 and 8 whose setting has bit 1
// clear.
uint8_t Fw_EepromFlagByte(uint8_t layout, uint8_t deviceSetting);
// Bits 0 and 2 from the setting.
uint8_t Fw_FlashFlagByte(uint8_t deviceSetting);

// The active page of whichever boot memory the open device starts from.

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

// Waiting for the SPI flash to finish what it is doing before a job reads it: a busy part ignores
// reads, and the read then hands back 0xFF bytes as if they were the memory.

// Polls the status register of device 0's flash until it is not busy, for at most 3000 ms;
// false when it stays busy or never answers.
bool fwjob_WaitFlashIdle();

}  // namespace fwjob
