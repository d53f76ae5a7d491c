// The flash slot workers: download into one numbered slot of the SPI flash (slot 0's header then
// names that slot), and uploads of any range of a slotted flash.

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/boot_memory.h"
#include "fwjob/flash_layout.h"
#include "fwjob/fw_flash.h"
#include "fwjob/job_device.h"
#include "fwjob/progress.h"
#include "fwjob/upload_file.h"
#include "fwjob/workers.h"

namespace fwjob {

namespace {

void PostSlotRead(uint32_t slotBytes) {
  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(slotBytes));
  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(slotBytes - 1));
  fwjob_PostProgress(PROG_UPLOAD_PHASE, 0);
}

// Whether the flash holds count bytes at address. Checked before slot 0 is rewritten, so a slot
// past the end of the part cannot leave slot 0 naming a slot that was never written.
bool FlashHolds(uint32_t address, uint32_t count) {
  devlib::SFlashInfo info;
  return devlib::ovVidHidCls_Dev_SPI_Flash_GetInfo(fwjob_DeviceIndex(), &info) &&
         uint64_t{address} + count <= info.capacity;
}

// Posts the verdict of a write that failed: slot 0 and the slot are read back, and one that does
// not hold what was meant is a failed download, not a pass.
bool Written(FwFlashWrite result) {
  switch (result) {
    case FwFlashWrite::kDone:
      return true;
    case FwFlashWrite::kAccessFailed:
      fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
      return false;
    case FwFlashWrite::kNotStored:
      fwjob_PostProgress(PROG_DOWNLOAD_FAIL, 0);
      return false;
  }
  return false;
}

}  // namespace

void FlashSlotDownloadWorker() {
  FwWorkerRun run;
  FwJobState& s = g_fwJobState;
  progressEnabled = true;
  const uint32_t slotBytes = FlashSlotBytes(s.flashSmallSlots != 0);
  const auto header = FlashSlotHeader(s.flashSlot, s.flashConfig, s.flashConfig2);
  // The slot content is the file behind its checksum and the zeros behind the file; a very
  // short file still gets its whole slot header.
  const int32_t imageSize = s.imageSize;
  const uint32_t contentBytes =
      std::max<uint32_t>(imageSize > 0 ? imageSize : 0, kFlashSlotHeaderEnd);
  const uint32_t slotAddress = uint32_t{s.flashSlot} * slotBytes;
  // Slot 0 is written back from what is read of it: a part still busy from a failed job would
  // hand back 0xFF bytes and so wipe it.
  if (imageSize <= 0 || static_cast<uint32_t>(imageSize) > slotBytes ||
      contentBytes + kChecksumBytes > s.image.size() || !fwjob_WaitFlashIdle() ||
      !FlashHolds(slotAddress, contentBytes)) {
    fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
    return;
  }

  const FwFlashProtectOnExit protect;
  {
    std::vector<uint8_t> first(slotBytes);
    PostSlotRead(slotBytes);
    if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), 0, slotBytes, first.data())) {
      fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
      return;
    }
    PostSlotRead(slotBytes);
    std::copy(header.begin(), header.end(), first.begin() + kFlashSlotHeaderAt);
    if (!Written(FwFlash_EraseWriteVerified(0, slotBytes, first.data()))) return;
  }

  fwjob_PostProgress(PROG_DOWNLOAD_PHASE, 0);
  fwjob_PostProgress(PROG_RANGE, imageSize);
  fwjob_PostProgress(PROG_DOWNLOAD_POS, 0);
  // The device's own copy of the content, with the slot header in it.
  const auto from = s.image.begin() + kChecksumBytes;
  std::vector<uint8_t> content(from, from + contentBytes);
  std::copy(header.begin(), header.end(), content.begin() + kFlashSlotHeaderAt);
  if (!Written(FwFlash_EraseWriteVerified(slotAddress, contentBytes, content.data()))) return;
  fwjob_PostProgress(PROG_DOWNLOAD_OK, 0);
  fwjob_PostProgress(PROG_ELAPSED, fwjob_ElapsedMs());
}

// Uploads of any range of a slotted SPI flash: checksummed, or the bytes unchanged.

namespace {

// Reads the range; the checksummed file holds the CRC-32 and the first uploadSize - 4 bytes of
// it, the raw one all of it.
void UploadSlotRange(bool checksummed) {
  FwWorkerRun run;
  const FwJobState& s = g_fwJobState;
  const uint32_t size = s.uploadSize;
  const uint32_t start = s.uploadAddress;
  const uint32_t smallest = checksummed ? kChecksumBytes : 1;
  if (size < smallest || size > kSlotUploadMaxBytes || uint64_t{start} + size > kFlashAddressEnd) {
    fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
    return;
  }
  // Only a flash that has been slot-downloaded holds slots worth reading.
  std::array<uint8_t, kFlashSlotHeaderEnd> head{};
  if (!fwjob_WaitFlashIdle() ||
      !devlib::sflash_Dev_Read(fwjob_DeviceIndex(), 0, head.size(), head.data()) ||
      head[kFlashSlotHeaderAt] != kFlashSlotSignature) {
    fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
    return;
  }

  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(size));
  fwjob_PostProgress(PROG_RANGE, static_cast<int32_t>(size - 1));
  fwjob_PostProgress(PROG_UPLOAD_PHASE, 0);
  std::vector<uint8_t> buffer(size + kChecksumBytes);
  const size_t at = checksummed ? kChecksumBytes : 0;
  if (!devlib::sflash_Dev_Read(fwjob_DeviceIndex(), start, size, buffer.data() + at)) {
    fwjob_PostProgress(PROG_ACCESS_FAIL, 0);
    return;
  }
  const std::span<uint8_t> file = std::span(buffer).first(size);
  if (checksummed) fwjob_StampChecksum(file);
  fwjob_FinishUpload(file);
}

}  // namespace

void FlashSlotUploadWorker() {
  UploadSlotRange(true);
}

void FlashSlotUploadRawWorker() {
  UploadSlotRange(false);
}

}  // namespace fwjob
