// Any bytes as a firmware image (fwjob/crc32.h) and as the file `pelirow image` reads: the check
// accepts exactly an image whose bytes 0..3 hold the CRC-32 of the rest (against a bit-by-bit
// CRC here), a CRC continued over a split equals the whole one, an image stamped with its CRC
// passes, the file check agrees with the check on the bytes, and the command's file reader
// (port::ReadInputFile) hands back the bytes unchanged when they fit its limit and refuses them
// with a message when they do not. (The command itself is not run: building its parser costs a
// thousand times the check.)
//
// Input: byte 0 bits 0..6 where the CRC is split, bit 7 whether the file check runs too (it reads
// into a 256 KiB buffer, which alone makes an input a hundred times slower under the sanitizer);
// byte 1 the reader's limit in 16-byte steps; the rest is the image.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fwjob/crc32.h"
#include "platform/file_io.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// CRC-32/ISO-HDLC without a table.
uint32_t ReferenceCrc(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
  }
  return ~crc;
}

uint32_t Le32(std::span<const uint8_t> bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// The image as a file without a folder: a memfd, named through /proc.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("image", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
    Check(fd_ >= 0);
  }
  const std::string& Hold(std::span<const uint8_t> bytes) {
    Check(ftruncate(fd_, 0) == 0 &&
          pwrite(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  if (size < 2) return 0;
  const std::span<const uint8_t> image = std::span(data, size).subspan(2);

  const bool ok = image.size() >= 4 && ReferenceCrc(image.subspan(4)) == Le32(image);
  Check(fwjob::fwjob_CheckImage(image.data(), image.size()) == ok);

  const size_t split = (data[0] & 0x7F) % (image.size() + 1);
  const uint32_t head = fwjob::fwjob_Crc32(0, image.data(), split);
  Check(fwjob::fwjob_Crc32(head, image.data() + split, image.size() - split) ==
        ReferenceCrc(image));

  if (image.size() >= 4) {
    std::vector<uint8_t> stamped(image.begin(), image.end());
    const uint32_t crc = fwjob::fwjob_Crc32(0, stamped.data() + 4, stamped.size() - 4);
    for (int i = 0; i < 4; ++i)
      stamped[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    Check(fwjob::fwjob_CheckImage(stamped.data(), stamped.size()));
  }

  const std::string& path = file.Hold(image);
  if ((data[0] & 0x80) != 0) Check(fwjob::fwjob_CheckFile(path.c_str()) == ok);
  const size_t limit = size_t{data[1]} * 16;
  std::string error;
  const std::optional<std::vector<uint8_t>> read = port::ReadInputFile(path, limit, "", &error);
  if (image.size() <= limit) {
    Check(read && std::equal(read->begin(), read->end(), image.begin(), image.end()));
  } else {
    Check(!read && error.starts_with(path + ": larger than " + std::to_string(limit)));
  }
  return 0;
}
