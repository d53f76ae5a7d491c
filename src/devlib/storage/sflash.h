// The SPI flash driver: identification against the supported parts, read, page program, erases,
// write enable and block protection, and a read-modify-write of any byte range. Every access is
// one or more SPI command steps of at most 32 data bytes; every wait for the part is bounded
// (3000 ms for status polls, 1000 ms for identification). Boolean results are 1 or 0.
//
// After a failure the part may be left write-enabled or unprotected; callers that care restore
// the protection themselves.
#pragma once

#include <cstdint>

#include "devlib/storage/sflash_parts.h"

namespace devlib {

struct SFlashInfo {
  uint32_t capacity = 0;   // bytes
  uint32_t page_size = 0;  // bytes one page program may cover
};

inline constexpr uint32_t kSFlashSectorSize = 4096;
inline constexpr uint32_t kSFlashBlockSize = 65536;

// Identifies the flash of device 0. reserved is ignored.
int ovVidHidCls_SPI_Flash_GetInfo(int reserved, SFlashInfo* info);
// Identifies the flash of the device at index.
int ovVidHidCls_Dev_SPI_Flash_GetInfo(int index, SFlashInfo* info);
// The same identification on any device; the matched part, or null.
const SFlashPart* sflash_Dev_Identify(int index);

// Reads count bytes from device 0. reserved is ignored.
int sflash_Read(int reserved, uint32_t address, uint32_t count, uint8_t* destination);
int sflash_Dev_Read(int index, uint32_t address, uint32_t count, uint8_t* destination);

// Programs without erasing; the caller keeps the range inside one program page.
int sflash_PageProgram(int index, uint32_t address, uint32_t count, const uint8_t* source);

// Erase the 4 KiB sector, the 64 KiB block or the whole part that holds address.
int sflash_SectorErase(int index, uint32_t address);
int sflash_BlockErase(int index, uint32_t address);
int sflash_ChipErase(int index);

int sflash_WriteEnable(int index);
int sflash_WriteDisable(int index);
// Clears the block-protect bits, then sets the write-enable latch.
int sflash_Unprotect(int index);
// Sets the block-protect bits; the write-enable latch must be set already.
int sflash_Protect(int index);
// Write enable, protect (protect = 1) or unprotect, write disable; stops at the first failure.
int sflash_SetProtection(int index, int protect);
// Write enable when enable is 1, otherwise write disable.
int sflash_SetWriteEnable(int index, int enable);

// Waits (3 s at most) until no program or erase is running; 0 when the part stays busy.
int sflash_WaitIdle(int index);

// Read-modify-write of any range: every sector the range enters is read, erased and programmed
// back with the new bytes in place, so bytes outside the range keep their values.
int sflash_Update(int index, uint32_t address, uint32_t count, const uint8_t* source);

}  // namespace devlib
