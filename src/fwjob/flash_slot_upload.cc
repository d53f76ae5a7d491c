// Uploads of any range of a slotted SPI flash: checksummed, or the bytes unchanged.
#include <array>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/flash_idle.h"
#include "fwjob/flash_slot_layout.h"
#include "fwjob/job_device.h"
#include "fwjob/progress.h"
#include "fwjob/upload_file.h"
#include "fwjob/upload_limits.h"
#include "fwjob/worker_run.h"
#include "fwjob/workers.h"

namespace {

constexpr size_t kChecksumBytes = 4;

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
