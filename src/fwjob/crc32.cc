#include "fwjob/crc32.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fwjob {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// Built by the compiler, so no thread ever sees it half made.
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

uint32_t fwjob_Crc32(uint32_t crc, const uint8_t* data, size_t length) {
  if (length == 0) return crc;
  crc = ~crc;
  for (size_t i = 0; i < length; ++i)
    crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool fwjob_CheckImage(const uint8_t* buffer, size_t count) {
  if (count < 4) return false;
  return fwjob_Crc32(0, buffer + 4, count - 4) == LoadLe32(buffer);
}

bool fwjob_CheckFile(const char* path) {
  // Opening a FIFO or a device could block or never end; only a regular file is an image.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) return false;

  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return false;
  const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kFwjobImageMaxBytes);
  const size_t count = std::fread(buffer.get(), 1, kFwjobImageMaxBytes, file.get());
  if (std::ferror(file.get())) return false;
  return fwjob_CheckImage(buffer.get(), count);
}

}  // namespace fwjob
