// Writing a range of the SPI flash without losing the rest of the sectors it enters. A two-page
// layout whose pages share a 4 KiB sector (layout 0: 0x5000 and 0x5800) needs this: a plain
// erase-and-write of one page would erase the other, possibly the active one.
#pragma once

#include <cstdint>

// Like FwFlash_EraseWrite (same progress, same result), but a sector the range covers only in
// part is read first, and after its erase the bytes outside the range are programmed back
// before the range itself, so that they are unprotected for as short a time as possible.
// Bytes outside the range keep their values; a sector the range covers whole is simply erased.
// Each sector is read back: one that does not hold its kept and new bytes is written once more
// from the same bytes (never from a second read), and then the call fails.
bool FwFlash_EraseWriteKeep(uint32_t address, uint32_t count, const uint8_t* source);
