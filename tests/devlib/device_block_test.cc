// The device block of a combined flash image, by chip generation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devlib/base/chip.h"
#include "devlib/ovvidhidcls.h"
#include "emulated_library.h"

namespace devlib_test {
namespace {

static_assert(kMakerVid == 0x1209, "the marker digits below");

class DeviceBlockTest : public EmulatedLibraryTest {};

TEST_F(DeviceBlockTest, OnlyGenerationsFiveAndSixGetABlockWithTheirMarkers) {
  Attach({"hid", "hid,gen=5", "hid,gen=6"});
  std::vector<uint8_t> expected(0xFF0, 0x00);
  for (size_t at : {0x10u, 0xC10u}) {
    const std::string digits = "1209";
    std::copy(digits.begin(), digits.end(), expected.begin() + static_cast<ptrdiff_t>(at));
  }
  const std::vector<uint8_t> signature = {0xAA, 0xBB, 0xCC, 0x00};
  std::copy(signature.begin(), signature.end(), expected.begin() + 0x14);

  for (int index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    const bool hasBlock = index == 1 || index == 2;
    EXPECT_EQ(devlib::ovVidHidCls_GetDeviceBlockSize(index), hasBlock ? 0xFF0 : 0);
    std::vector<uint8_t> dest(0x1000, 0x5C);
    EXPECT_EQ(devlib::ovVidHidCls_BuildDeviceBlock(index, dest), hasBlock ? 0xFF0 : 0);
    if (hasBlock) {
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dest.begin()));
      EXPECT_EQ(dest[0xFF0], 0x5C) << "nothing written past the block";
    } else {
      EXPECT_EQ(dest, std::vector<uint8_t>(0x1000, 0x5C));
    }
  }
}

TEST_F(DeviceBlockTest, EmptySlotsAndShortDestinationsGetNothing) {
  Attach({"hid,gen=5"});
  std::vector<uint8_t> dest(0xFEF, 0x5C);
  EXPECT_EQ(devlib::ovVidHidCls_BuildDeviceBlock(0, dest), 0);
  EXPECT_EQ(dest, std::vector<uint8_t>(0xFEF, 0x5C));
  for (int index : {1, 23, 24, -1}) {
    EXPECT_EQ(devlib::ovVidHidCls_GetDeviceBlockSize(index), 0);
    std::vector<uint8_t> room(0x1000, 0x5C);
    EXPECT_EQ(devlib::ovVidHidCls_BuildDeviceBlock(index, room), 0);
  }
}

}  // namespace
}  // namespace devlib_test
