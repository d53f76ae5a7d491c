// xub_Crc16 against CRC-16/XMODEM as Python's binascii.crc_hqx computes it
// (tests/tools/gen_crc16_cases.py), with both values of the include-all flag.
#include <gtest/gtest.h>

#include <vector>

#include "crc16_xmodem_cases.h"
#include "devlib/transport/xub.h"

namespace devlib_test {
namespace {

std::vector<uint8_t> SeedBuffer(uint32_t seed, int length) {
  std::vector<uint8_t> out;
  uint32_t x = seed;
  for (int i = 0; i < length; ++i) {
    x = x * 1664525u + 1013904223u;
    out.push_back(static_cast<uint8_t>(x >> 24));
  }
  return out;
}

TEST(XubCrc16, MatchesTheReferenceWithEitherFlag) {
  for (const Crc16Case& c : kCrc16Cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<uint8_t> data = SeedBuffer(c.seed, c.length);
    EXPECT_EQ(devlib::xub_Crc16(data.data(), c.length, 1), c.crc_all);
    EXPECT_EQ(devlib::xub_Crc16(data.data(), c.length, 0), c.crc_dropped);
    // Up to 31 bytes there is nothing to leave out.
    if (c.length <= 31) {
      EXPECT_EQ(c.crc_all, c.crc_dropped);
    }
  }
}

TEST(XubCrc16, KnownValuesAndEmptyBuffers) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  const uint8_t a[] = {'A'};
  EXPECT_EQ(devlib::xub_Crc16(check, 9, 1), 0x31C3);
  EXPECT_EQ(devlib::xub_Crc16(a, 1, 1), 0x58E5);
  EXPECT_EQ(devlib::xub_Crc16(check, 0, 1), 0);
  EXPECT_EQ(devlib::xub_Crc16(check, -1, 1), 0);
}

}  // namespace
}  // namespace devlib_test
