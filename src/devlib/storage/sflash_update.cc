// Read-modify-write: a NOR flash can only program ones to zeros, so every sector the range
// enters is read whole, erased, and programmed back page by page with the new bytes in place,
// then read back: a sector that does not hold what was meant is written once more, and then the
// update fails.
#include <algorithm>
#include <array>

#include "devlib/storage/sflash.h"
#include "devlib/storage/sflash_wire.h"

namespace devlib {
namespace {

using Sector = std::array<uint8_t, kSFlashSectorSize>;

bool WriteSector(int index, uint32_t base, uint32_t page, const Sector& sector) {
  if (!sflash_SectorErase(index, base)) return false;
  for (uint32_t at = 0; at < kSFlashSectorSize; at += page) {
    const uint32_t length = std::min(page, kSFlashSectorSize - at);
    if (!sflash_PageProgram(index, base + at, length, sector.data() + at)) return false;
  }
  return true;
}

// The same bytes both times: a second read of a sector that did not take them is not trusted.
bool WriteSectorVerified(int index, uint32_t base, uint32_t page, const Sector& sector) {
  Sector back{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!WriteSector(index, base, page, sector)) return false;
    if (!sflash_Dev_Read(index, base, kSFlashSectorSize, back.data())) return false;
    if (back == sector) return true;
  }
  return false;
}

}  // namespace

int sflash_Update(int index, uint32_t address, uint32_t count, const uint8_t* source) {
  // A range past the 24-bit address space would wrap onto the start of the part.
  if ((count != 0 && source == nullptr) || !sflash_wire::InAddressSpace(address, count)) return 0;
  const SFlashPart* part = sflash_Dev_Identify(index);
  if (part == nullptr) return 0;
  const uint32_t page = part->page_size;
  if (page == 0) return 0;

  Sector sector{};
  while (count > 0) {
    const uint32_t base = address & ~(kSFlashSectorSize - 1);
    const uint32_t offset = address - base;
    const uint32_t piece = std::min(count, kSFlashSectorSize - offset);
    // The same device is read and written back, whichever it is.
    if (!sflash_Dev_Read(index, base, kSFlashSectorSize, sector.data())) return 0;
    std::copy_n(source, piece, sector.begin() + offset);
    if (!WriteSectorVerified(index, base, page, sector)) return 0;
    address += piece;
    source += piece;
    count -= piece;
  }
  return 1;
}

}  // namespace devlib
