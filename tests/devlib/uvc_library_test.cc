// The library on emulated UVC bridges: opening one device by VID and PID, and a bridge pulled
// out in the middle of a request, with every interface given back at the close.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "emulated_library.h"

namespace devlib_test {
namespace {

using namespace devlib;

class UvcLibraryTest : public EmulatedLibraryTest {
 protected:
  void TearDown() override {
    Detach();
    EXPECT_EQ(port::LiveKsObjects(), 0u) << "an interface was not given back";
  }
};

TEST_F(UvcLibraryTest, InitVidPidOpensTheMatchingDeviceAlone) {
  Attach({"uvc,pid=0x0001", "uvc,pid=0x3420,gen=5,version=0xa5"});
  EXPECT_EQ(ovVidHidCls_Init_VidPid(0x1209, 0x3421), 0);
  EXPECT_EQ(ovVidHidCls_GetDevCount(), 0);
  EXPECT_EQ(port::LiveKsObjects(), 0u);

  ASSERT_EQ(ovVidHidCls_Init_VidPid(0x1209, 0x3420), 1);
  EXPECT_EQ(ovVidHidCls_GetDevCount(), 1);
  int vid = 0;
  int pid = 0;
  EXPECT_EQ(ovVidHidCls_GetVidPid(&vid, &pid), S_OK);
  EXPECT_EQ(pid, 0x3420);
  // The generation is read as a discovery would, so the EEPROM's byte order follows the chip.
  EXPECT_EQ(g_library.devices[0].ChipGen, 5);
  uint32_t version = 0;
  EXPECT_EQ(ovVidHidCls_RegRead(0x0A, 1, &version), S_OK);
  EXPECT_EQ(version, 0xA5u);
}

TEST_F(UvcLibraryTest, AnUnplugMidRequestFailsItAndEveryCallAfter) {
  for (const std::string device : {"uvc", "uvc,legacy"}) {
    Attach({device});
    const uint64_t opening = Chip().TransferCount();
    uint8_t sub[2] = {0x10, 0x00};
    uint8_t out[16] = {};
    ASSERT_EQ(ovVidHidCls_I2C_Read(0xA0, 2, sub, 16, out), S_OK);
    const uint64_t read = Chip().TransferCount() - opening;
    ASSERT_GE(read, 2u);

    // The last transfer may be the length control's reset after everything was read, which the
    // request does not wait on; every transfer before it decides.
    for (uint64_t n = opening; n + 1 < opening + read; ++n) {
      SCOPED_TRACE(device + ",unplug-after=" + std::to_string(n));
      Attach({device + ",unplug-after=" + std::to_string(n)});
      std::array<uint8_t, 16> data;
      data.fill(0xEE);
      uint8_t at[2] = {0x10, 0x00};
      EXPECT_EQ(ovVidHidCls_I2C_Read(0xA0, 2, at, 16, data.data()), E_FAIL);
      EXPECT_EQ(data[0], 0xEE) << "a failed read wrote its output";
      uint32_t value = 0;
      EXPECT_EQ(ovVidHidCls_RegRead(0x0A, 1, &value), E_FAIL);
      CustomCmdBuffer command;
      EXPECT_EQ(ovVidHidCls_Custom_CMD_Read(0, &command), E_FAIL);
      EXPECT_EQ(ovVidHidCls_Init(), 0);
      EXPECT_EQ(port::LiveKsObjects(), 0u);
    }
  }
}

}  // namespace
}  // namespace devlib_test
