// Uploads: how much one may read (every upload lands in a buffer of fixed size, and an uploaded
// file should still be one a download can load), and the end of every upload: the checksum in
// front of the data, and the file written whole.

#pragma once

#include <cstdint>
#include <span>

#include "fwjob/crc32.h"
#include "fwjob/job_request.h"

namespace fwjob {

// The boot and slot uploads read into (or as much as) the image buffer; the two-image upload puts
// its four checksum bytes in front of the data in a buffer of the same size.
inline constexpr uint32_t kBootUploadMaxBytes = kFwjobImageMaxBytes;
inline constexpr uint32_t kSlotUploadMaxBytes = kFwjobImageMaxBytes;
inline constexpr uint32_t kTwoImageUploadMaxBytes = kFwjobImageMaxBytes - 4;

// A flash command carries a 24-bit address: a range past this end would wrap round to 0.
inline constexpr uint64_t kFlashAddressEnd = uint64_t{1} << 24;

// The largest uploadSize of a job kind; 0 for a kind that has no upload.
constexpr uint32_t fwjob_UploadMaxBytes(uint8_t kind) {
  switch (kind) {
    case FW_JOB_BOOT:
      return kBootUploadMaxBytes;
    case FW_JOB_FLASH_SLOT:
      return kSlotUploadMaxBytes;
    case FW_JOB_TWO_IMAGE:
      return kTwoImageUploadMaxBytes;
    default:
      return 0;
  }
}

// The end of every upload: the checksum in front of the data, and the file written whole.

// Puts the CRC-32 of bytes 4 onwards into bytes 0 to 3, least significant byte first. image must
// hold at least four bytes.
void fwjob_StampChecksum(std::span<uint8_t> image);

// Writes bytes to the job's uploadPath so that the file holds either all of them or what it held
// before, never a short file. Then posts PROG_UPLOAD_OK and PROG_ELAPSED, or PROG_FILE_WRITE_FAIL
// when the file could not be written. True when it was written.
bool fwjob_FinishUpload(std::span<const uint8_t> bytes);

}  // namespace fwjob
