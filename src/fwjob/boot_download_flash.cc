#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/boot_flags.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/flash_idle.h"
#include "fwjob/flash_layout.h"
#include "fwjob/fw_flash.h"
#include "fwjob/fw_flash_keep.h"
#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

namespace {

constexpr uint32_t kErasedSectors = 16;  // 0x0000 to 0xF000
constexpr int32_t kEraseRange = 0xFFFF;

using ConfigBlock = std::array<uint8_t, kFlashConfigBlockBytes>;

// Image bytes 0x54 to 0x153; bytes past the end of a short image are 0, not whatever an earlier
// job left in the buffer.
ConfigBlock ConfigBlockOf(std::span<const uint8_t> image) {
  ConfigBlock block{};
  if (image.size() > kFlashConfigBlockImageOffset) {
    const auto from = image.subspan(kFlashConfigBlockImageOffset);
    std::copy_n(from.begin(), std::min(from.size(), block.size()), block.begin());
  }
  return block;
}

enum class Fit { kFits, kTooLarge, kNoPart };

// Whether the image fits the part at its address, asked before anything is erased: a failure
// half way would leave the boot memory without a header.
Fit ImageFits(uint32_t imageAddr, size_t size) {
  devlib::SFlashInfo info;
  if (!devlib::ovVidHidCls_Dev_SPI_Flash_GetInfo(fwjob_DeviceIndex(), &info)) return Fit::kNoPart;
  return uint64_t{imageAddr} + size <= info.capacity ? Fit::kFits : Fit::kTooLarge;
}

// Posts the verdict of a failed fit; true when the image fits.
bool CheckFit(uint32_t imageAddr, size_t size) {
  switch (ImageFits(imageAddr, size)) {
    case Fit::kFits:
      return true;
    case Fit::kTooLarge:
      fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
      return false;
    case Fit::kNoPart:
      fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
      return false;
  }
  return false;
}

// Reads a range back into buffer and adds the bytes that differ from expected.
bool Compare(uint32_t address, std::span<const uint8_t> expected, std::vector<uint8_t>& buffer,
             uint32_t* differing) {
  if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), address, static_cast<uint32_t>(expected.size()),
                               buffer.data()))
    return false;
  *differing +=
      static_cast<uint32_t>(std::inner_product(expected.begin(), expected.end(), buffer.begin(),
                                               size_t{0}, std::plus<>(), std::not_equal_to<>()));
  return true;
}

// What both flash workers do from the image write on: the image, its ConfigBlock, the page's
// erased sector, the read-back and, only when all of it reads back equal, the header. Posts the
// verdict. The caller's FwFlashProtectOnExit sets the protection again on every path.
void WritePageAndSwitch(std::span<const uint8_t> image, uint32_t imageAddr, unsigned page,
                        bool keepNeighbours) {
  const auto size = static_cast<uint32_t>(image.size());
  const ConfigBlock config = ConfigBlockOf(image);
  const uint32_t configAddr = kFlashConfigBlockAddr[page];

  const bool imageWritten = keepNeighbours ? FwFlash_EraseWriteKeep(imageAddr, size, image.data())
                                           : FwFlash_EraseWrite(imageAddr, size, image.data());
  if (!imageWritten) return fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
  // Kept quiet so that the bar goes on showing the image write.
  const bool configWritten = [&] {
    const QuietFlashProgress quiet;
    return FwFlash_EraseWrite(configAddr, config.size(), config.data());
  }();
  if (!configWritten ||
      !devlib::sflash_SectorErase(fwjob_DeviceIndex(), kFlashPageEraseSectorAddr[page]))
    return fwjob_PostProgress(PROG_ACCESS_FAIL, 0);

  fwjob_PostProgress(PROG_VALIDATE_PHASE, static_cast<int32_t>(page));
  std::vector<uint8_t> buffer(std::max<size_t>(size, config.size()));
  uint32_t differing = 0;
  if (!Compare(imageAddr, image, buffer, &differing) ||
      !Compare(configAddr, config, buffer, &differing)) {
    return fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
  }
  if (differing != 0) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);

  const BootHeader header{BootHeader::kSignature, static_cast<uint8_t>(imageAddr >> 8),
                          Fw_FlashFlagByte(g_fwJobState.deviceSetting), 0};
  const std::array<uint8_t, BootHeader::kSize> bytes = header.Bytes();
  // Quiet too: the byte count at the end is the image's, not the header's four.
  const bool headerWritten = [&] {
    const QuietFlashProgress quiet;
    return FwFlash_EraseWrite(kFlashBootHeaderAddr, bytes.size(), bytes.data());
  }();
  if (!headerWritten) return fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
  fwjob_PostProgress(PROG_DOWNLOAD_OK, 0);
  fwjob_PostProgress(PROG_ELAPSED, fwjob_ElapsedMs());
}

bool SizeAccepted(uint32_t largest) {
  const int32_t size = g_fwJobState.imageSize;
  return size >= static_cast<int32_t>(BootHeader::kSize) && static_cast<uint32_t>(size) <= largest;
}

}  // namespace

void BootDownloadFlashWorker() {
  FwWorkerRun run;
  // This form needs no layout: the image always goes to Page_0.
  if (!SizeAccepted(kFwjobImageMaxBytes)) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  if (!CheckFit(kFlashImagePage0Addr, g_fwJobState.LoadedImage().size())) return;

  const FwFlashProtectOnExit protect;
  progressEnabled = true;
  fwjob_PostProgress(PROG_RANGE, kEraseRange);
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  for (uint32_t i = 0; i < kErasedSectors; ++i) {
    const uint32_t sector = i * kFlashSectorBytes;
    if (!devlib::sflash_SectorErase(fwjob_DeviceIndex(), sector))
      return fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
    fwjob_PostProgress(PROG_DOWNLOAD_POS, static_cast<int32_t>(sector));
  }
  fwjob_PostProgress(PROG_DOWNLOAD_PHASE, 0);
  fwjob_PostProgress(PROG_RANGE, g_fwJobState.imageSize);
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  WritePageAndSwitch(g_fwJobState.LoadedImage(), kFlashImagePage0Addr, 0, false);
}

void PageDownloadFlashWorker() {
  FwWorkerRun run;
  const EepromLayout* layout = FindEepromLayout(g_fwJobState.layout);
  if (layout == nullptr || !SizeAccepted(layout->largestImage))
    return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  // The device's own copy: its current header replaces the file checksum; byte 1 becomes the
  // active image's offset >> 8, 0 when Page_0 is active.
  std::vector<uint8_t> image(g_fwJobState.LoadedImage().begin(), g_fwJobState.LoadedImage().end());
  // A part still busy from a failed job reads as erased, which would pick the wrong page.
  if (!fwjob_WaitFlashIdle() || !devlib::sflash_Dev_Read(fwjob_DeviceIndex(), kFlashBootHeaderAddr,
                                                         BootHeader::kSize, image.data()))
    return fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
  image[1] = static_cast<uint8_t>(image[1] - kFlashPage0Selector);
  const unsigned page = layout->TwoPages() && image[1] == 0 ? 1 : 0;
  const uint32_t imageAddr = FlashImageAddr(*layout, page);
  if (!CheckFit(imageAddr, image.size())) return;
  const FwFlashProtectOnExit protect;

  fwjob_PostProgress(PROG_DOWNLOAD_PHASE, static_cast<int32_t>(page));
  // A single page is rewritten in place: no header may point at it meanwhile.
  if (!layout->TwoPages() && !devlib::sflash_SectorErase(fwjob_DeviceIndex(), kFlashBootHeaderAddr))
    return fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
  // Pages that share a sector (layout 0) must not erase each other.
  const bool shared = layout->TwoPages() && layout->page1Offset % kFlashSectorBytes != 0;
  WritePageAndSwitch(image, imageAddr, page, shared);
}
