// The library's generation-5 entry points: which devices they serve, and that each acts on the
// device it was given.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "devlib/ovvidhidcls.h"
#include "pvc2_fixture.h"

namespace devlib_test {
namespace {

class Gen5EntryTest : public SFlashTest {};

TEST_F(Gen5EntryTest, OnlyGenerationFiveDevicesAnswerAndWithoutTraffic) {
  EmulatedLibraryTest::Attach({"hid,boot=flash", "hid,gen=6,boot=flash"}, true);
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    devlib::DevSettings settings{};
    uint8_t byte = 0;
    EXPECT_EQ(devlib::ovVidHidCls_GetDevSettings(index, &settings), 0);
    EXPECT_EQ(devlib::ovVidHidCls_SetDevSettings(index, &settings), 0);
    EXPECT_EQ(devlib::ovVidHidCls_UserArea_Read(static_cast<uint8_t>(index), 0, &byte, 1), 0);
    EXPECT_EQ(devlib::ovVidHidCls_UserArea_Write(static_cast<uint8_t>(index), 0, &byte, 1), 0);
  }
  EXPECT_EQ(devlib::ovVidHidCls_GetDevSettings(2, nullptr), 0) << "an empty slot";
  EXPECT_EQ(TakeTraceText(), "");
}

// Two generation-5 devices with their own configurations: each call reaches its own.
TEST_F(Gen5EntryTest, IndexedCallsActOnTheirOwnDevice) {
  EmulatedLibraryTest::Attach({kGen5, kGen5}, false);
  DeviceConfig second = Config();
  PutText(second.String1, u"Second");
  second.Pid = 0x3302;
  StageFlash(Chip(0).flash(), Boot(0x1000), 0x3000, Config());
  StageFlash(Chip(1).flash(), Boot(0x1000), 0x3000, second);

  std::array<char16_t, devlib::kUsbStringChars> text{};
  ASSERT_EQ(devlib::ovVidHidCls_Dev_GetUsbString(1, 1, text), devlib::S_OK);
  EXPECT_EQ(std::u16string(text.data()), u"Second");
  devlib::DevSettings settings{};
  ASSERT_EQ(devlib::ovVidHidCls_GetDevSettings(1, &settings), 1);
  EXPECT_EQ(settings.Pid, 0x3302);

  ASSERT_EQ(devlib::ovVidHidCls_Dev_SetUsbString(1, 0, u"Changed"), devlib::S_OK);
  const uint8_t mark[] = {0x5A};
  ASSERT_EQ(devlib::ovVidHidCls_UserArea_Write(1, 0x10, mark, 1), 1);
  EXPECT_EQ(Chip(1).flash().memory()[0x1010], 0x5A);
  EXPECT_EQ(Chip(1).flash().memory()[0x3048], 16);  // "Changed": bLength 2 + 14
  EXPECT_NE(Chip(0).flash().memory()[0x1010], 0x5A) << "device 0 untouched";
  EXPECT_EQ(Chip(0).flash().memory()[0x3048], 14);  // "Caméra"
}

TEST_F(Gen5EntryTest, VersionComesFromTheBlockOrReadsFFWhenThereIsNone) {
  Attach(kGen5);
  StageFlash(flash(), Boot(0x1000), 0x3000, Config());
  uint8_t major = 0;
  uint8_t minor = 0;
  ASSERT_EQ(devlib::ovVidHidCls_GetFwVersion(&major, &minor), devlib::S_OK);
  EXPECT_EQ(major, 0x03);
  EXPECT_EQ(minor, 0x12);

  StageFlash(flash(), Boot(0xF000), 0x11000, Config());
  ASSERT_EQ(devlib::ovVidHidCls_GetFwVersion(&major, &minor), devlib::S_OK);
  EXPECT_EQ(major, 0xFF);
  EXPECT_EQ(minor, 0xFF);
}

}  // namespace
}  // namespace devlib_test
