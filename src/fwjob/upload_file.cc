/*
 * Ends an upload: puts a little-endian CRC-32 in front of the image, and writes the finished bytes
 * to the job's path, posting the outcome as progress.
 */
#include "fwjob/upload_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "fwjob/crc32.h"
#include "fwjob/job_device.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "platform/file_io.h"

namespace fwjob {

void fwjob_StampChecksum(std::span<uint8_t> image) {
  const uint32_t crc = fwjob_Crc32(0, image.data() + 4, image.size() - 4);
  // A CRC of 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i)
    image[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

bool fwjob_FinishUpload(std::span<const uint8_t> bytes) {
  const std::array<char, kFwjobPathChars>& field = g_fwJobState.uploadPath;
  // A path that fills the whole array has no NUL; find then stops at its end.
  const std::string path(field.data(), std::find(field.begin(), field.end(), '\0'));
  std::string error;
  if (path.empty() || !port::WriteFileAtomically(path, bytes, &error)) {
    fwjob_PostProgress(PROG_FILE_WRITE_FAIL, 0);
    return false;
  }
  fwjob_PostProgress(PROG_UPLOAD_OK, 0);
  fwjob_PostProgress(PROG_ELAPSED, fwjob_ElapsedMs());
  return true;
}

}  // namespace fwjob
