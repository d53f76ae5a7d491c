/*
 * Checks that the first four bytes of a firmware image, read little-endian, hold the CRC-32 of the
 * bytes after them. One table of images goes through both the file check and the buffer check,
 * which must give the same answer. Paths that are no regular file must fail, and where zlib is
 * compiled in, its crc32 is the reference for random data and for a checksum continued across two
 * calls.
 */
#include "fwjob/crc32.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#ifdef PELIROW_ZLIB_REFERENCE
#include <zlib.h>
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/temp_dir.h"

using namespace fwjob;

namespace {

using testing_support::Bytes;

Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Least significant byte first, as the image stores it: 0xCBF43926 becomes 26 39 F4 CB.
Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// A file of exactly max+extra bytes whose stored value covers bytes 4..max-1 only.
Bytes OverlongImage(size_t extra, bool stamp_whole_file) {
  Bytes image(kFwjobImageMaxBytes + extra);
  for (size_t i = 4; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i * 31 + 7);
  // A value over the whole file must be rejected by a check that stops at the maximum; one over
  // the covered part must pass, whatever the tail holds.
  const size_t covered = stamp_whole_file ? image.size() : kFwjobImageMaxBytes;
  const Bytes crc = Le32(fwjob_Crc32(0, image.data() + 4, covered - 4));
  std::copy(crc.begin(), crc.end(), image.begin());
  return image;
}

struct ImageCase {
  const char* name;
  Bytes file;
  bool passes;
};

// The CRC-32 of no data is 0, so four zero bytes pass as an image, while anything shorter has no
// room for the stored value and fails.
std::vector<ImageCase> ImageCases() {
  return {
      {"check value", Concat({0x26, 0x39, 0xF4, 0xCB}, Text("123456789")), true},
      {"check value, stored big-endian", Concat({0xCB, 0xF4, 0x39, 0x26}, Text("123456789")),
       false},
      {"no data", Bytes(4, 0), true},
      {"abc", Concat({0xC2, 0x41, 0x24, 0x35}, Text("abc")), true},
      {"empty", {}, false},
      {"one byte", {0x00}, false},
      {"two bytes", {0x00, 0x00}, false},
      {"three bytes", {0x00, 0x00, 0x00}, false},
      {"4096 zero", Concat({0x89, 0x04, 0x3B, 0x60}, Bytes(4092, 0x00)), true},
      {"4096 0xFF", Concat({0x7C, 0x9C, 0x90, 0x6E}, Bytes(4092, 0xFF)), true},
      {"4096 0xFF with the zero image's value", Concat({0x89, 0x04, 0x3B, 0x60}, Bytes(4092, 0xFF)),
       false},
      {"only the first 256 KiB count", OverlongImage(1000, false), true},
      {"the tail past 256 KiB is not covered", OverlongImage(1000, true), false},
  };
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(FirmwareChecksum, ImageCasesAsFilesAndBuffers) {
  const testing_support::TempDir dir;
  for (const ImageCase& c : ImageCases()) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.path() / "image.bin";
    WriteFile(path, c.file);
    EXPECT_EQ(fwjob_CheckFile(path.string().c_str()), c.passes);
    // The buffer is cut at the maximum here, whereas the file check is given the overlong file and
    // has to stop there itself.
    const size_t loaded = std::min(c.file.size(), kFwjobImageMaxBytes);
    EXPECT_EQ(fwjob_CheckImage(c.file.data(), loaded), c.passes);

    // CRC-32 sees every single-bit error, in the stored value as in the data.
    if (!c.passes || c.file.size() > 64) continue;
    // The 13-byte image gives 104 variants with one bit changed; bit 35, for example, is bit 3 of
    // byte 4, the first data byte.
    for (size_t bit = 0; bit < c.file.size() * 8; ++bit) {
      Bytes flipped = c.file;
      flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      EXPECT_FALSE(fwjob_CheckImage(flipped.data(), flipped.size())) << "bit " << bit;
    }
  }
}

TEST(FirmwareChecksum, FilesThatAreNoImagesFail) {
  const testing_support::TempDir dir;
  EXPECT_FALSE(fwjob_CheckFile((dir.path() / "missing.bin").string().c_str()));
  EXPECT_FALSE(fwjob_CheckFile(dir.path().string().c_str()));
#ifndef _WIN32
  const std::filesystem::path fifo = dir.path() / "fifo.bin";
  // Opening a FIFO for reading normally blocks until a writer appears, so a check that did so
  // would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(fwjob_CheckFile(fifo.c_str()));  // and returns: nobody will ever write to it
#endif
}

#ifdef PELIROW_ZLIB_REFERENCE
TEST(FirmwareChecksum, MatchesZlibAndContinues) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 200; ++round) {
    Bytes data(random() % 3000);
    for (uint8_t& byte : data)
      byte = static_cast<uint8_t>(random());
    // Odd rounds start from a random value, so continuing an earlier checksum is compared with
    // zlib too.
    const uint32_t start = round % 2 == 0 ? 0 : random();
    const uint32_t expected =
        static_cast<uint32_t>(crc32(start, data.data(), static_cast<uInt>(data.size())));
    ASSERT_EQ(fwjob_Crc32(start, data.data(), data.size()), expected) << "round " << round;

    // Empty data would make this a modulo by zero; otherwise at least one byte is left for the
    // second call.
    const size_t split = data.empty() ? 0 : random() % data.size();
    const uint32_t head = fwjob_Crc32(start, data.data(), split);
    EXPECT_EQ(fwjob_Crc32(head, data.data() + split, data.size() - split), expected);
  }
  EXPECT_EQ(fwjob_Crc32(0x12345678, nullptr, 0), 0x12345678u);
}
#endif

}  // namespace
