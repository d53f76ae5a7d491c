/*
 * Checks that the request records have a fixed byte layout: their raw bytes are compared with
 * expected offsets, and bytes copied in are read back through the fields. The layout has no
 * padding and keeps multi-byte fields low byte first, so a transport can copy a record to or from
 * the wire as it stands.
 */
#include "devlib/base/requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace devlib {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;

template <typename Record>
std::vector<uint8_t> Bytes(Record& record) {
  const auto bytes = RecordBytes(record);
  return {bytes.begin(), bytes.end()};
}

TEST(RequestRecords, RegRequestIsLittleEndianWhateverTheHost) {
  // Index takes bytes 0 and 1, Len byte 2 and Value bytes 3 to 6, so the record is 7 bytes with
  // Value unaligned.
  RegRequest request{.Index = 0x1234, .Len = 2, .Value = 0xABCD};
  EXPECT_THAT(Bytes(request), ElementsAre(0x34, 0x12, 0x02, 0xCD, 0xAB, 0x00, 0x00));

  // A transport fills the record from wire bytes; the fields read them back the same way.
  const uint8_t wire[] = {0x80, 0x00, 0x04, 0x78, 0x56, 0x34, 0x12};
  std::memcpy(RecordBytes(request).data(), wire, sizeof wire);
  EXPECT_EQ(request.Index, 0x0080);
  EXPECT_EQ(request.Len, 4);
  EXPECT_EQ(request.Value, 0x12345678u);
}

TEST(RequestRecords, FreshRecordsAreZeroFilled) {
  RegRequest reg;
  I2cRequest i2c;
  SpiCmdRequest spi;
  CustomCmdBuffer custom;
  EXPECT_THAT(Bytes(reg), Each(0));
  EXPECT_THAT(Bytes(i2c), Each(0));
  EXPECT_THAT(Bytes(spi), Each(0));
  EXPECT_THAT(Bytes(custom), Each(0));
}

TEST(RequestRecords, I2cRequestForTheBootEepromLandsAtItsOffsets) {
  I2cRequest request;
  request.DevAddr = 0xA0;
  request.Flags |= kI2cFlagSubAddr;
  // The sub-address flag is bit 0, so the word becomes 0x0421 and is stored as 21 04.
  request.Flags |= 0x0420;  // address-mode bits from the table ride along
  request.SubAddrLen = 2;
  request.SubAddr[0] = 0x12;
  request.SubAddr[1] = 0x34;
  request.DataLen = 32;
  std::fill_n(request.Data, 32, uint8_t{0x5A});

  const std::vector<uint8_t> bytes = Bytes(request);
  ASSERT_EQ(bytes.size(), 134u);
  EXPECT_THAT(std::vector(bytes.begin(), bytes.begin() + 6),
              ElementsAre(0x21, 0x04, 0xA0, 0, 0x12, 0x34));
  // SubAddr starts at 4 and has 64 bytes, so its length sits at 68 and Data begins at 69, with
  // DataLen behind it at 69 + 64 = 133.
  EXPECT_EQ(bytes[68], 2);
  EXPECT_EQ(bytes[69], 0x5A);
  EXPECT_EQ(bytes[100], 0x5A);
  EXPECT_EQ(bytes[101], 0);
  EXPECT_EQ(bytes[133], 32);
  EXPECT_EQ(request.Flags & kI2cFlagSubAddr, 1);
}

TEST(RequestRecords, SpiCmdRequestLandsAtItsOffsets) {
  SpiCmdRequest request;
  request.EndFlag = 1;
  request.Target = 0x11223344;
  request.Cmd[0] = 0x9F;
  request.CmdLen = 1;
  request.Data[0] = 0xEF;
  request.DataLen = 3;

  const std::vector<uint8_t> bytes = Bytes(request);
  EXPECT_THAT(std::vector(bytes.begin(), bytes.begin() + 6),
              ElementsAre(0x01, 0x44, 0x33, 0x22, 0x11, 0x9F));
  // Cmd starts at 5, after EndFlag and the four bytes of Target: 5 + 64 = 69, and behind Data 70 +
  // 64 = 134.
  EXPECT_EQ(bytes[69], 1);
  EXPECT_EQ(bytes[70], 0xEF);
  EXPECT_EQ(bytes[134], 3);
}

}  // namespace
}  // namespace devlib
