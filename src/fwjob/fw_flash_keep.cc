#include "fwjob/fw_flash_keep.h"
#include "fwjob/job_device.h"

#include <algorithm>
#include <array>
#include <span>

#include "devlib/ovvidhidcls.h"
#include "fwjob/flash_layout.h"
#include "fwjob/fw_flash.h"
#include "fwjob/progress.h"

namespace {

constexpr uint8_t kErased = 0xFF;

using Sector = std::array<uint8_t, kFlashSectorBytes>;

// Programs bytes at address in pieces that stay inside a program page. With skipErased, a piece
// that is all 0xFF is left out: the erase already put those values there.
bool ProgramPieces(const devlib::SFlashInfo& info, uint32_t address, std::span<const uint8_t> bytes,
                   bool skipErased) {
  for (size_t done = 0; done < bytes.size();) {
    const uint32_t at = address + static_cast<uint32_t>(done);
    const size_t piece =
        std::min<size_t>(bytes.size() - done, info.page_size - at % info.page_size);
    const auto chunk = bytes.subspan(done, piece);
    const bool erased =
        std::all_of(chunk.begin(), chunk.end(), [](uint8_t b) { return b == kErased; });
    if (!(skipErased && erased) &&
        !devlib::sflash_PageProgram(fwjob_DeviceIndex(), at, static_cast<uint32_t>(piece),
                                    chunk.data())) {
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace

bool FwFlash_EraseWriteKeep(uint32_t address, uint32_t count, const uint8_t* source) {
  if (count != 0 && source == nullptr) return false;
  devlib::SFlashInfo info;
  if (!devlib::ovVidHidCls_Dev_SPI_Flash_GetInfo(fwjob_DeviceIndex(), &info)) return false;
  // The part wraps addresses: a range past its end would land on the boot header.
  if (info.page_size == 0 || address >= info.capacity || uint64_t{address} + count > info.capacity)
    return false;

  if (count == 0) {
    if (progressEnabled) {
      fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
      fwjob_PostProgress(PROG_RANGE, 0);
    }
    return true;
  }
  const uint32_t end = address + count;
  uint32_t sector = address & ~(kFlashSectorBytes - 1);
  bool first = true;
  do {
    const uint32_t lo = std::max(address, sector);
    const uint32_t hi = std::min(end, sector + kFlashSectorBytes);
    const bool whole = lo == sector && hi == sector + kFlashSectorBytes;
    // What the sector is to hold: its kept bytes around the new ones.
    Sector meant{};
    meant.fill(kErased);
    if (!whole &&
        !devlib::sflash_Dev_Read(fwjob_DeviceIndex(), sector, kFlashSectorBytes, meant.data()))
      return false;
    std::copy(source + (lo - address), source + (hi - address), meant.begin() + (lo - sector));
    // Read back; a sector that does not hold it is written once more from the same bytes.
    bool stored = false;
    for (int attempt = 0; attempt < 2 && !stored; ++attempt) {
      if (!devlib::sflash_SectorErase(fwjob_DeviceIndex(), sector)) return false;
      if (first && progressEnabled) {
        fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
        fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(count));
      }
      first = false;
      const std::span<const uint8_t> bytes(meant);
      if (!whole && (!ProgramPieces(info, sector, bytes.first(lo - sector), true) ||
                     !ProgramPieces(info, hi, bytes.subspan(hi - sector), true))) {
        return false;
      }
      if (!ProgramPieces(info, lo, bytes.subspan(lo - sector, hi - lo), false)) return false;
      Sector back{};
      if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), sector, kFlashSectorBytes, back.data()))
        return false;
      stored = back == meant;
    }
    if (!stored) return false;
    sector += kFlashSectorBytes;
  } while (sector < end);
  return true;
}
