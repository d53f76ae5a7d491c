// The job engine's SPI flash helpers: programming with progress, erase-and-write, block
// protection, and the active page in the flash boot header. All act on the worker's device
// (fwjob_DeviceIndex).

#pragma once

#include <atomic>
#include <cstdint>

#include "fwjob/eeprom_layout.h"

namespace fwjob {

// Whether FwFlash_EraseWrite posts its progress; initially set. The flash workers clear it
// around the write of a ConfigBlock, so the bar keeps showing the image write. Each thread has
// its own, and a job sets it again for each device it runs.
extern thread_local bool progressEnabled;

// Keeps FwFlash_EraseWrite quiet for one scope, on every way out.
class QuietFlashProgress {
 public:
  QuietFlashProgress() { progressEnabled = false; }
  ~QuietFlashProgress() { progressEnabled = true; }
  QuietFlashProgress(const QuietFlashProgress&) = delete;
  QuietFlashProgress& operator=(const QuietFlashProgress&) = delete;
};

// Programs count bytes at address without erasing, posting PROG_RANGE(count),
// PROG_DOWNLOAD_POS(0) and PROG_DOWNLOAD_POS(bytes done) after every piece.
bool FwFlash_Program(uint32_t address, uint32_t count, const uint8_t* source);

// Erases every 4 KiB sector the range enters, then programs it. Posts PROG_DOWNLOAD_POS(0) and
// PROG_RANGE(count) once, when progressEnabled is set.
bool FwFlash_EraseWrite(uint32_t address, uint32_t count, const uint8_t* source);

enum class FwFlashWrite { kDone, kAccessFailed, kNotStored };

// FwFlash_EraseWrite, then the range read back: a range that does not hold the bytes is written
// once more, and then reported kNotStored.
FwFlashWrite FwFlash_EraseWriteVerified(uint32_t address, uint32_t count, const uint8_t* source);

// Set or lift the flash's block protection; the results of the steps are not looked at.
void FwFlash_Protect();
void FwFlash_Unprotect();

// Sets the block protection again (FwFlash_Protect) when the scope ends, on every path of a
// flash job: one that failed half way must not leave its flash writable either.
class FwFlashProtectOnExit {
 public:
  FwFlashProtectOnExit() = default;
  ~FwFlashProtectOnExit() {
    if (armed_) FwFlash_Protect();
  }
  FwFlashProtectOnExit(const FwFlashProtectOnExit&) = delete;
  FwFlashProtectOnExit& operator=(const FwFlashProtectOnExit&) = delete;

  // The job has set the protection its own way.
  void Dismiss() { armed_ = false; }

 private:
  bool armed_ = true;
};

// The four boot header bytes at flash address 0.
bool FwFlash_ReadBootHeader(BootHeader* header);
// 0 when boot header byte 1 is 0x50, 1 for any other value.
bool FwFlash_GetActivePage(uint8_t* page);
// Rewrites boot header byte 1 to select the page (the header sector is erased first); false,
// nothing written, for a single-page or unknown layout or a page other than 0 and 1.
bool FwFlash_SetActivePage(uint8_t layout, uint8_t page);

// Writing a range of the SPI flash without losing the rest of the sectors it enters. A two-page
// layout whose pages share a 4 KiB sector (layout 0: 0x5000 and 0x5800) needs this: a plain
// erase-and-write of one page would erase the other, possibly the active one.

// Like FwFlash_EraseWrite (same progress, same result), but a sector the range covers only in
// part is read first, and after its erase the bytes outside the range are programmed back
// before the range itself, so that they are unprotected for as short a time as possible.
// Bytes outside the range keep their values; a sector the range covers whole is simply erased.
// Each sector is read back: one that does not hold its kept and new bytes is written once more
// from the same bytes (never from a second read), and then the call fails.
bool FwFlash_EraseWriteKeep(uint32_t address, uint32_t count, const uint8_t* source);

}  // namespace fwjob
