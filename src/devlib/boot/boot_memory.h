// How the boot-memory queries reach the boot memory: the boot source, the boot header and its
// configuration page, and reads of the EEPROM and the flash. Addresses, pages and offsets come
// from the memory itself, so every address is checked against the memory's size before use.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devlib/base/chip.h"
#include "devlib/base/status.h"

namespace devlib::boot_memory {

inline constexpr uint8_t kEepromAddr = 0xA0;
inline constexpr uint32_t kEepromSpace = 0x10000;  // a 2-byte word address

// Flash: the configuration block of Page_0 when header byte 1 is 0x50, else that of Page_1.
inline constexpr uint8_t kFlashPage0Selector = 0x50;
inline constexpr uint32_t kFlashConfigPage0 = 0x1000;
inline constexpr uint32_t kFlashConfigPage1 = 0x2000;

// The first four bytes of the boot memory; byte 1 is the active configuration page P.
using BootHeader = std::array<uint8_t, 4>;

// P:x, the address x inside configuration page P.
constexpr uint32_t PageAddress(uint8_t page, uint32_t offset) {
  return uint32_t{page} * 256 + offset;
}

constexpr uint32_t FlashConfigBlock(const BootHeader& header) {
  return header[1] == kFlashPage0Selector ? kFlashConfigPage0 : kFlashConfigPage1;
}

// Register 0x05 bit 7. A failed read returns its status.
HResult ReadBootSource(int index, bool* flash);
// The same, with a failed read taken as EEPROM boot, as the storage code takes it.
bool BootsFromFlash(int index);

// Clears register 6 bit 2 so the EEPROM answers; failures are left to the transfer after it.
void PrepareEeprom(int index);

// Reads straight through the I2C read dispatch under the mutex, word address high byte first
// and `Flags` 0x01 only: no register-6 preparation of its own and no address-mode flags.
HResult DispatchEepromRead(int index, uint32_t address, std::span<uint8_t> out);

// A read and a one-byte write through the public I2C entry points (which prepare register 6 on
// a generation-1 chip). The word address reaches the EEPROM high byte first whatever the chip's
// byte-order rule.
HResult EepromRead(int index, uint32_t address, std::span<uint8_t> out);
HResult EepromWriteByte(int index, uint32_t address, uint8_t value);

// sflash reads as a status.
HResult FlashRead(int index, uint32_t address, std::span<uint8_t> out);

}  // namespace devlib::boot_memory
