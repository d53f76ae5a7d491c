// Upload of a combined two-image flash: a checksummed file whose data is the flash from its start
// (or, for at most 64 KiB, from the request's address).
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "devlib/ovvidhidcls.h"
#include "fwjob/flash_idle.h"
#include "fwjob/job_device.h"
#include "fwjob/progress.h"
#include "fwjob/upload_file.h"
#include "fwjob/upload_limits.h"
#include "fwjob/worker_run.h"
#include "fwjob/workers.h"
#include "platform/clock.h"

namespace {

constexpr size_t kChecksumBytes = 4;
constexpr uint32_t kHeaderBytes = 16;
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
