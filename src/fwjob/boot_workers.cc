// The boot workers: downloads of a boot image (or of one page) into the EEPROM or the flash, and
// uploads of the boot memory.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/boot_memory.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/flash_layout.h"
#include "fwjob/fw_eeprom.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/upload_file.h"
#include "fwjob/workers.h"

namespace fwjob {

namespace {

constexpr uint8_t kErased = 0xFF;
constexpr uint8_t kNoSignature = 0x00;

// The image the job may write: a layout that names a memory, and a size between the boot
// header and the layout's largest image. Anything else is refused before the device is touched.
const EepromLayout* CheckedLayout() {
  const EepromLayout* layout = FindEepromLayout(g_fwJobState.layout);
  const int32_t size = g_fwJobState.imageSize;
  if (layout == nullptr || size < static_cast<int32_t>(BootHeader::kSize) ||
      static_cast<uint32_t>(size) > layout->largestImage) {
    return nullptr;
  }
  return layout;
}

enum class HeaderResult { kWritten, kAccessFailed, kNotStored };

// The header goes in last and is read back, since a write-protected part acknowledges writes
// and stores nothing. A read-back that fails leaves the acknowledged write standing: the device
// may have stored it and gone right after.
HeaderResult WriteHeader(uint16_t pageOffset) {
  const BootHeader header{BootHeader::kSignature, static_cast<uint8_t>(pageOffset >> 8),
                          Fw_EepromFlagByte(g_fwJobState.layout, g_fwJobState.deviceSetting), 0};
  const std::array<uint8_t, BootHeader::kSize> bytes = header.Bytes();
  if (!FwEeprom_WriteRetry(kEepromDevAddr, kEepromSubAddrLen, 0, bytes.size(), bytes.data()))
    return HeaderResult::kAccessFailed;
  std::array<uint8_t, BootHeader::kSize> back{};
  if (FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0, back.size(), back.data()) &&
      back != bytes) {
    return HeaderResult::kNotStored;
  }
  return HeaderResult::kWritten;
}

// Writes image at offset with its progress and reads it back; false after PROG_ACCESS_FAIL.
bool WriteAndValidate(uint16_t offset, std::span<const uint8_t> image, int32_t validatePage,
                      uint32_t* differing) {
  const auto size = static_cast<int32_t>(image.size());
  if (!FwEeprom_WritePieces(offset, image, PROG_DOWNLOAD_POS)) return false;
  fwjob_PostProgress(PROG_DOWNLOAD_POS, size);
  fwjob_PostProgress(PROG_VALIDATE_PHASE, validatePage);
  fwjob_PostProgress(PROG_VALIDATE_POS, 0);
  if (!FwEeprom_ComparePieces(offset, image, PROG_VALIDATE_POS, differing)) return false;
  fwjob_PostProgress(PROG_VALIDATE_POS, size);
  return true;
}

// Writes the header and posts the verdict; false when the device could not be reached.
bool SwitchTo(uint16_t pageOffset) {
  switch (WriteHeader(pageOffset)) {
    case HeaderResult::kAccessFailed:
      return false;
    case HeaderResult::kNotStored:
      fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
      return true;
    case HeaderResult::kWritten:
      fwjob_PostProgress(PROG_DOWNLOAD_OK, 0);
      fwjob_PostProgress(PROG_ELAPSED, fwjob_ElapsedMs());
      return true;
  }
  return false;
}

void AccessFailed() {
  fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
}

}  // namespace

void BootDownloadEepromWorker() {
  FwWorkerRun run;
  const EepromLayout* layout = CheckedLayout();
  if (layout == nullptr) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  // The file's checksum lands where the header goes. Its first byte is kept clear of the
  // signature, so that a run cut short never leaves a header that looks valid over a
  // half-written image; the header, written last, replaces all four bytes.
  std::vector<uint8_t> image(g_fwJobState.LoadedImage().begin(), g_fwJobState.LoadedImage().end());
  image[0] = kNoSignature;
  const auto size = static_cast<int32_t>(image.size());

  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(layout->capacity));
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  const std::vector<uint8_t> erased(layout->capacity, kErased);
  if (!FwEeprom_WritePieces(0, erased, PROG_DOWNLOAD_POS)) return AccessFailed();

  fwjob_PostProgress(PROG_DOWNLOAD_POS, size);
  fwjob_PostProgress(PROG_DOWNLOAD_PHASE, 0);
  fwjob_PostProgress(PROG_RANGE, size);
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  uint32_t differing = 0;
  if (!WriteAndValidate(0, image, 0, &differing)) return AccessFailed();

  if (differing != 0) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  if (!SwitchTo(0)) AccessFailed();
}

void PageDownloadEepromWorker() {
  FwWorkerRun run;
  const EepromLayout* layout = CheckedLayout();
  if (layout == nullptr) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  // The device's own copy: its current header replaces the file checksum.
  std::vector<uint8_t> image(g_fwJobState.LoadedImage().begin(), g_fwJobState.LoadedImage().end());
  if (!FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0, BootHeader::kSize, image.data()))
    return AccessFailed();
  uint16_t target = 0;
  int32_t page = 0;
  if (!layout->TwoPages()) {
    image[0] = kNoSignature;  // no valid header while the only page is rewritten
  } else if (image[1] == BootHeader::kPage0Selector) {
    target = layout->page1Offset;
    page = 1;
  }
  fwjob_PostProgress(PROG_DOWNLOAD_PHASE, page);
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);

  // Page_0 of a two-page layout starts with the live header, which keeps the active Page_1
  // selected until the new page has been validated: it is left as it is, not written back
  // from a read that may have come back wrong.
  const size_t skipped = layout->TwoPages() && target == 0 ? BootHeader::kSize : 0;
  uint32_t differing = 0;
  if (!WriteAndValidate(static_cast<uint16_t>(target + skipped), std::span(image).subspan(skipped),
                        target != 0 ? 1 : 0, &differing))
    return AccessFailed();
  if (differing != 0) return fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
  if (!SwitchTo(target)) AccessFailed();
}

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

namespace {

constexpr uint32_t kActivePageAddress = 0xFFFF;
// The EEPROM's word address has 16 bits; a range past it would wrap round to offset 0.
constexpr uint64_t kEepromAddressEnd = 0x10000;
constexpr uint32_t kRawFlashUploadBytes = 65536;

// Sizes that leave room for the checksum and fit the image buffer.
bool ChecksummedSizeFits(uint32_t size) {
  return size >= kChecksumBytes && size <= kBootUploadMaxBytes;
}

bool ReadEeprom(uint32_t offset, uint32_t count, uint8_t* dest) {
  return FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, static_cast<uint16_t>(offset),
                            static_cast<uint8_t>(count), dest);
}

}  // namespace

void BootUploadEepromWorker() {
  FwWorkerRun run;
  FwJobState& s = g_fwJobState;
  const uint32_t size = s.uploadSize;
  const std::span<uint8_t> image(s.image);
  if (!ChecksummedSizeFits(size)) return AccessFailed();

  uint32_t start = s.uploadAddress & 0xFFFF;
  if (s.uploadAddress == kActivePageAddress) {
    if (!ReadEeprom(0, BootHeader::kSize, image.data())) return AccessFailed();
    start = uint32_t{image[1]} << 8;
  }
  if (start + uint64_t{size} > kEepromAddressEnd) return AccessFailed();

  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(size));
  fwjob_PostProgress(PROG_UPLOAD_PHASE, start != 0 ? 1 : 0);
  fwjob_PostProgress(PROG_UPLOAD_POS, 0);
  if (!FwEeprom_ReadPieces(start, image.first(size), PROG_UPLOAD_POS)) return AccessFailed();
  // Read once more with the pieces' boundaries in between the first read's: a part that hands
  // back wrong bytes shows, instead of going into the file as its firmware.
  uint32_t differing = 0;
  if (!FwEeprom_ComparePieces(start, image.first(size), kNoProgress, &differing,
                              kEepromPieceBytes / 2) ||
      differing != 0) {
    return AccessFailed();
  }
  fwjob_PostProgress(PROG_UPLOAD_POS, static_cast<int32_t>(size));

  if (s.uploadFlag == 0) {
    fwjob_StampChecksum(image.first(size));
  } else {
    // The memory's own header, pointed at Page_0: the file is that page's image wherever it
    // was read from.
    if (!ReadEeprom(0, BootHeader::kSize, image.data())) return AccessFailed();
    if (start != 0) image[1] = BootHeader::kPage0Selector;
  }
  fwjob_FinishUpload(image.first(size));
}

void BootUploadFlashWorker() {
  FwWorkerRun run;
  FwJobState& s = g_fwJobState;
  const uint32_t size = s.uploadSize;
  const std::span<uint8_t> image(s.image);
  if (!ChecksummedSizeFits(size) || !fwjob_WaitFlashIdle()) return AccessFailed();

  uint64_t start = uint64_t{s.uploadAddress} + kFlashImagePage0Addr;
  if (s.uploadAddress == kActivePageAddress) {
    if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), kFlashBootHeaderAddr, BootHeader::kSize,
                                 image.data()))
      return AccessFailed();
    start = uint32_t{image[1]} << 8;
  }
  // The active page is known only now: a range past the part would wrap onto its start.
  devlib::SFlashInfo info;
  if (!devlib::ovVidHidCls_Dev_SPI_Flash_GetInfo(fwjob_DeviceIndex(), &info) ||
      !devlib::RangeFits(start, size, info.capacity))
    return AccessFailed();
  const bool page0 = start == kFlashImagePage0Addr;

  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(size));
  fwjob_PostProgress(PROG_UPLOAD_PHASE, page0 ? 0 : 1);
  if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), static_cast<uint32_t>(start), size,
                               image.data()))
    return AccessFailed();
  {
    QuietFlashProgress quiet;
    if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), kFlashConfigBlockAddr[page0 ? 0 : 1],
                                 kFlashConfigBlockBytes,
                                 image.data() + kFlashConfigBlockImageOffset)) {
      return AccessFailed();
    }
  }
  fwjob_StampChecksum(image.first(size));
  fwjob_FinishUpload(image.first(size));
}

void BootUploadFlashRawWorker() {
  FwWorkerRun run;
  FwJobState& s = g_fwJobState;
  s.uploadAddress = 0;
  s.uploadSize = kRawFlashUploadBytes;
  fwjob_PostProgress(PROG_RANGE, 0xFFFF);
  fwjob_PostProgress(PROG_UPLOAD_PHASE, 0);
  std::vector<uint8_t> buffer(kRawFlashUploadBytes);
  if (!fwjob_WaitFlashIdle() ||
      !devlib::sflash_Dev_Read(fwjob_DeviceIndex(), 0, kRawFlashUploadBytes, buffer.data()))
    return AccessFailed();
  fwjob_FinishUpload(buffer);
}

}  // namespace fwjob
