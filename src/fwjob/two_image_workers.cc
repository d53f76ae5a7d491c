// The two-image workers: download of a combined two-image flash (header, device block where the
// chip wants one, then the bodies of file 0 and file 1; erased, programmed and read back whole),
// and its upload.

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/boot_memory.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_device.h"
#include "fwjob/progress.h"
#include "fwjob/upload_file.h"
#include "fwjob/workers.h"
#include "platform/clock.h"

namespace fwjob {

namespace {

constexpr uint32_t kHeaderBytes = 16;
// Header fields, 24 bits each, least significant byte first.
constexpr size_t kImage0OffsetAt = 2;
constexpr size_t kImage0SizeAt = 5;
constexpr size_t kImage1OffsetAt = 10;
constexpr size_t kImage1SizeAt = 13;
constexpr uint32_t kSectorBytes = devlib::kSFlashSectorSize;

uint32_t GetLe24(const uint8_t* at) {
  return at[0] | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16;
}

void PutLe24(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
}

// The combined image for the worker's device: header, device block where the chip wants one,
// then the loaded bodies; empty when it would not fit the image buffer. Built per device, since
// the block (and so the offsets in the header) depend on the chip.
std::vector<uint8_t> CombinedImage(const FwJobState& s, uint32_t loaded) {
  const int device = fwjob_DeviceIndex();
  const auto blockBytes = static_cast<uint32_t>(devlib::ovVidHidCls_GetDeviceBlockSize(device));
  const uint32_t image0At = kHeaderBytes + blockBytes;
  if (uint64_t{loaded} + image0At > s.image.size()) return {};
  std::vector<uint8_t> image(image0At + loaded, 0);
  std::copy_n(s.image.begin(), loaded, image.begin() + image0At);
  devlib::ovVidHidCls_BuildDeviceBlock(device, std::span(image).subspan(kHeaderBytes, blockBytes));
  std::array<uint8_t, kHeaderBytes> header = s.twoImageHeader;
  PutLe24(&header[kImage0OffsetAt], image0At);
  if (GetLe24(&header[kImage1SizeAt]) != 0) {
    PutLe24(&header[kImage1OffsetAt], image0At + GetLe24(&header[kImage0SizeAt]));
  }
  std::copy(header.begin(), header.end(), image.begin());
  return image;
}

bool EraseCovering(uint32_t size, bool wholeChip) {
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  if (wholeChip) {
    fwjob_PostProgress(PROG_ERASE_BEGIN, 1);
    if (!devlib::sflash_ChipErase(fwjob_DeviceIndex())) return false;
    fwjob_PostProgress(PROG_ERASE_STEP, 1);
    return true;
  }
  const uint32_t sectors = (size + kSectorBytes - 1) / kSectorBytes;
  fwjob_PostProgress(PROG_ERASE_BEGIN, static_cast<int32_t>(sectors) - 1);
  for (uint32_t i = 0; i < sectors; ++i) {
    if (!devlib::sflash_SectorErase(fwjob_DeviceIndex(), i * kSectorBytes)) return false;
    fwjob_PostProgress(PROG_ERASE_STEP, static_cast<int32_t>(i));
  }
  return true;
}

}  // namespace

void TwoImageDownloadWorker() {
  FwWorkerRun run;
  const FwJobState& s = g_fwJobState;
  const bool built = s.singleImage == 0;
  uint32_t loaded = s.imageSize > 0 ? static_cast<uint32_t>(s.imageSize) : 0;
  if (loaded > s.image.size()) loaded = 0;
  std::vector<uint8_t> image;
  if (loaded != 0) {
    image = built ? CombinedImage(s, loaded)
                  : std::vector<uint8_t>(s.image.begin(), s.image.begin() + loaded);
  }
  // Nothing to write, or more than the buffer holds: refused before the flash is touched.
  if (image.empty()) {
    fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
    return;
  }
  const auto size = static_cast<uint32_t>(image.size());
  const int device = fwjob_DeviceIndex();
  // Identified before the first erase: an image the part cannot hold erases nothing.
  devlib::SFlashInfo info;
  if (!devlib::ovVidHidCls_Dev_SPI_Flash_GetInfo(device, &info)) {
    fwjob_PostProgress(PROG_ERASE_RESULT, 0);
    return;
  }
  if (size > info.capacity) {
    fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
    return;
  }

  FwFlashProtectOnExit protect;
  if (!EraseCovering(size, s.eraseWholeChip != 0)) {
    fwjob_PostProgress(PROG_ERASE_RESULT, 0);
    return;
  }
  fwjob_PostProgress(PROG_ERASE_RESULT, 1);
  fwjob_PostProgress(PROG_DOWNLOAD_PHASE, 0);
  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(size));
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  if (!FwFlash_Program(0, size, image.data())) {
    fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
    return;
  }

  fwjob_PostProgress(PROG_VALIDATE_POS, 0);
  fwjob_PostProgress(PROG_VERIFY_RANGE, static_cast<int32_t>(size));
  std::vector<uint8_t> readBack(size, 0);
  if (!devlib::sflash_Dev_Read(device, 0, size, readBack.data()) || readBack != image) {
    fwjob_PostProgress(PROG_VERIFY_RESULT, 0);
    return;
  }
  fwjob_PostProgress(built ? PROG_VALIDATE_POS : PROG_DOWNLOAD_POS, static_cast<int32_t>(size));
  fwjob_PostProgress(PROG_VERIFY_RESULT, 1);
  devlib::sflash_SetProtection(device, 1);
  protect.Dismiss();
  fwjob_PostProgress(PROG_ELAPSED, fwjob_ElapsedMs());
  fwjob_PostProgress(PROG_DOWNLOAD_OK, 0);
}

// Upload of a combined two-image flash: a checksummed file whose data is the flash from its start
// (or, for at most 64 KiB, from the request's address).

namespace {

constexpr uint32_t kChunkBytes = 65536;
// A larger upload always reads at least the first two chunks.
constexpr uint32_t kLeastChunkedBytes = 2 * kChunkBytes;
constexpr uint32_t kChunkPauseMs = 100;

}  // namespace

void TwoImageUploadWorker() {
  FwWorkerRun run;
  const FwJobState& s = g_fwJobState;
  const uint32_t size = s.uploadSize;
  const bool chunked = size > kChunkBytes;
  if (size > kTwoImageUploadMaxBytes ||
      (!chunked && uint64_t{s.uploadAddress} + size > kFlashAddressEnd)) {
    fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
    return;
  }
  std::array<uint8_t, kHeaderBytes> header{};
  if (!fwjob_WaitFlashIdle() ||
      !devlib::sflash_Dev_Read(fwjob_DeviceIndex(), 0, header.size(), header.data())) {
    fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
    return;
  }

  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(size));
  fwjob_PostProgress(PROG_UPLOAD_PHASE, 0);
  std::vector<uint8_t> buffer(kTwoImageUploadMaxBytes + kChecksumBytes, 0);
  uint8_t* const data = buffer.data() + kChecksumBytes;
  if (!chunked) {
    if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), s.uploadAddress, size, data)) {
      fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
      return;
    }
  } else {
    // Every byte of the file comes from the flash, however far it reaches: a file that ends in
    // zeros the flash does not hold would still pass its checksum.
    const uint32_t end = std::min(std::max(size, kLeastChunkedBytes), kTwoImageUploadMaxBytes);
    for (uint32_t at = 0; at < end; at += kChunkBytes) {
      if (at != 0) port::Sleep(kChunkPauseMs);
      fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(kChunkBytes));
      if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), at, std::min(kChunkBytes, end - at),
                                   data + at)) {
        fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
        return;
      }
    }
  }
  const std::span<uint8_t> file = std::span(buffer).first(size + kChecksumBytes);
  fwjob_StampChecksum(file);
  if (fwjob_FinishUpload(file)) fwjob_PostProgress(PROG_DOWNLOAD_POS, static_cast<int32_t>(size));
}

}  // namespace fwjob
