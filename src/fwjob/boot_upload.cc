// Uploads of the boot memory: the EEPROM or the flash boot image as a checksummed file, or the
// first 64 KiB of the flash unchanged.
#include <array>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/eeprom_pieces.h"
#include "fwjob/flash_idle.h"
#include "fwjob/flash_layout.h"
#include "fwjob/fw_eeprom.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_device.h"
#include "fwjob/progress.h"
#include "fwjob/upload_file.h"
#include "fwjob/upload_limits.h"
#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

namespace {

constexpr uint32_t kActivePageAddress = 0xFFFF;
// The EEPROM's word address has 16 bits; a range past it would wrap round to offset 0.
constexpr uint64_t kEepromAddressEnd = 0x10000;
constexpr uint32_t kRawFlashUploadBytes = 65536;
constexpr size_t kChecksumBytes = 4;

// Sizes that leave room for the checksum and fit the image buffer.
bool ChecksummedSizeFits(uint32_t size) {
  return size >= kChecksumBytes && size <= kBootUploadMaxBytes;
}

void AccessFailed() {
  fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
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
