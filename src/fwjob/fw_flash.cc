#include "fwjob/fw_flash.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/flash_layout.h"
#include "fwjob/job_device.h"
#include "fwjob/progress.h"

namespace fwjob {

thread_local bool progressEnabled = true;

namespace {

uint32_t SectorOf(uint32_t address) {
  return address & ~(kFlashSectorBytes - 1);
}

// The part's geometry, or false when it cannot be identified or the range does not fit in it:
// the part wraps addresses, so a range past its end would overwrite the boot header.
bool FlashFor(uint32_t address, uint32_t count, const uint8_t* source, devlib::SFlashInfo& info) {
  if (count != 0 && source == nullptr) return false;
  if (!devlib::ovVidHidCls_Dev_SPI_Flash_GetInfo(fwjob_DeviceIndex(), &info)) return false;
  return info.page_size != 0 && address < info.capacity &&
         uint64_t{address} + count <= info.capacity;
}

// The next piece to program: up to a page, and never across a page boundary, since a page
// program wraps inside its page; nor across a sector boundary, so that every sector a piece
// touches has been erased.
uint32_t PieceAt(const devlib::SFlashInfo& info, uint32_t address, uint32_t remaining) {
  return std::min({remaining, info.page_size - address % info.page_size,
                   kFlashSectorBytes - address % kFlashSectorBytes});
}

}  // namespace

bool FwFlash_Program(uint32_t address, uint32_t count, const uint8_t* source) {
  devlib::SFlashInfo info;
  if (!FlashFor(address, count, source, info)) return false;
  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(count));
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  for (uint32_t done = 0; done < count;) {
    const uint32_t piece = PieceAt(info, address + done, count - done);
    if (!devlib::sflash_PageProgram(fwjob_DeviceIndex(), address + done, piece, source + done))
      return false;
    done += piece;
    fwjob_PostProgress(PROG_DOWNLOAD_POS, static_cast<int32_t>(done));
  }
  return true;
}

bool FwFlash_EraseWrite(uint32_t address, uint32_t count, const uint8_t* source) {
  devlib::SFlashInfo info;
  if (!FlashFor(address, count, source, info)) return false;
  uint32_t erased = SectorOf(address);
  if (!devlib::sflash_SectorErase(fwjob_DeviceIndex(), erased)) return false;
  if (progressEnabled) {
    fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
    fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(count));
  }
  for (uint32_t done = 0; done < count;) {
    const uint32_t at = address + done;
    const uint32_t piece = PieceAt(info, at, count - done);
    if (SectorOf(at) != erased) {
      erased = SectorOf(at);
      if (!devlib::sflash_SectorErase(fwjob_DeviceIndex(), erased)) return false;
    }
    if (!devlib::sflash_PageProgram(fwjob_DeviceIndex(), at, piece, source + done)) return false;
    done += piece;
  }
  return true;
}

FwFlashWrite FwFlash_EraseWriteVerified(uint32_t address, uint32_t count, const uint8_t* source) {
  std::vector<uint8_t> back(count);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!FwFlash_EraseWrite(address, count, source) ||
        !devlib::sflash_Dev_Read(fwjob_DeviceIndex(), address, count, back.data())) {
      return FwFlashWrite::kAccessFailed;
    }
    if (std::equal(back.begin(), back.end(), source)) return FwFlashWrite::kDone;
  }
  return FwFlashWrite::kNotStored;
}

void FwFlash_Protect() {
  devlib::sflash_SetWriteEnable(fwjob_DeviceIndex(), 1);
  devlib::sflash_SetProtection(fwjob_DeviceIndex(), 1);
  devlib::sflash_SetWriteEnable(fwjob_DeviceIndex(), 0);
}

void FwFlash_Unprotect() {
  devlib::sflash_SetWriteEnable(fwjob_DeviceIndex(), 1);
  devlib::sflash_SetProtection(fwjob_DeviceIndex(), 0);
  devlib::sflash_SetWriteEnable(fwjob_DeviceIndex(), 0);
}

bool FwFlash_ReadBootHeader(BootHeader* header) {
  std::array<uint8_t, BootHeader::kSize> bytes{};
  if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), kFlashBootHeaderAddr, bytes.size(),
                               bytes.data()))
    return false;
  *header = BootHeader::FromBytes(bytes);
  return true;
}

bool FwFlash_GetActivePage(uint8_t* page) {
  BootHeader header;
  if (page == nullptr || !FwFlash_ReadBootHeader(&header)) return false;
  *page = header.pageSelector != kFlashPage0Selector ? 1 : 0;
  return true;
}

bool FwFlash_SetActivePage(uint8_t layout, uint8_t page) {
  // Checked before any transfer: a refused request costs no device time.
  const EepromLayout* chosen = FindEepromLayout(layout);
  if (chosen == nullptr || !chosen->TwoPages() || page > 1) return false;

  std::array<uint8_t, BootHeader::kSize> bytes{};
  if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), kFlashBootHeaderAddr, bytes.size(),
                               bytes.data()))
    return false;
  BootHeader header = BootHeader::FromBytes(bytes);
  header.pageSelector = FlashPageSelector(*chosen, page);
  bytes = header.Bytes();
  return FwFlash_EraseWrite(kFlashBootHeaderAddr, bytes.size(), bytes.data());
}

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

}  // namespace fwjob
