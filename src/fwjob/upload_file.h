// The end of every upload: the checksum in front of the data, and the file written whole.
#pragma once

#include <cstdint>
#include <span>

// Puts the CRC-32 of bytes 4 onwards into bytes 0 to 3, least significant byte first. image must
// hold at least four bytes.
void fwjob_StampChecksum(std::span<uint8_t> image);

// Writes bytes to the job's uploadPath so that the file holds either all of them or what it held
// before, never a short file. Then posts PROG_UPLOAD_OK and PROG_ELAPSED, or PROG_FILE_WRITE_FAIL
// when the file could not be written. True when it was written.
bool fwjob_FinishUpload(std::span<const uint8_t> bytes);
