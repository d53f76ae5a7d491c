// The firmware image checksum: bytes 0 to 3 of an image hold, least significant byte first, the
// CRC-32 (ISO-HDLC / zlib) of every byte after them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fwjob {

// The checksum's bytes at the front of every image and checksummed upload.
inline constexpr size_t kChecksumBytes = 4;

// The most any job loads of an image, and the most a file check reads.
inline constexpr size_t kFwjobImageMaxBytes = 256 * 1024;

// Continues a CRC-32 from crc over length bytes; starting from 0 gives the plain CRC-32.
uint32_t fwjob_Crc32(uint32_t crc, const uint8_t* data, size_t length);

// True when count is at least 4 and bytes 0..3 hold the CRC-32 of bytes 4..count-1.
bool fwjob_CheckImage(const uint8_t* buffer, size_t count);

// Checks the first kFwjobImageMaxBytes bytes of a file; false when it cannot be read or is not a
// regular file.
bool fwjob_CheckFile(const char* path);

}  // namespace fwjob
