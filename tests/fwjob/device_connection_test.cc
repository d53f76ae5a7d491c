/*
 * Checks that register access through the job engine works only between opening and closing its
 * connection, reaches device 0 of two attached bridges, and refuses a five-byte read.
 */
#include "fwjob/device_connection.h"

#include <gtest/gtest.h>

#include "emulated_bridges.h"
#include "fwjob/job_state.h"

using namespace fwjob;

namespace {

class FwDeviceConnectionTest : public fwjob_test::EmulatedBridgesTest {
 protected:
  FwDeviceConnectionTest() { ResetFwJobStateForTest(); }
  // A derived destructor runs before its base's, so the connection closes while the bridges are
  // still attached.
  ~FwDeviceConnectionTest() override {
    fwjob_CloseDevice();
    ResetFwJobStateForTest();
  }
};

TEST_F(FwDeviceConnectionTest, RegistersAreReachedOnlyWhileTheConnectionIsOpen) {
  Attach({"hid", "hid"});
  uint32_t value = 0;
  uint8_t major = 0xAA, minor = 0xAA;
  EXPECT_EQ(fwjob_RegRead(0x80, 1, &value), 0) << "not opened through the job engine yet";
  EXPECT_EQ(fwjob_GetFwVersion(&major, &minor), 0);

  ASSERT_EQ(fwjob_OpenDevice(), 1);
  ASSERT_EQ(fwjob_OpenDevice(), 1) << "reopening closes first";
  // Two bridges opened twice still count as 2, not 4.
  EXPECT_EQ(g_fwJobState.deviceCount, 2);
  ASSERT_EQ(fwjob_RegWrite(0x80, 1, 0x5A), 1);
  ASSERT_EQ(fwjob_RegRead(0x80, 1, &value), 1);
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(Chip(0).RegRead(0x80, 1), 0x5Au) << "device 0";
  EXPECT_NE(Chip(1).RegRead(0x80, 1), 0x5Au);
  EXPECT_EQ(fwjob_RegRead(0x80, 5, &value), 0) << "at most 4 bytes";

  fwjob_CloseDevice();
  EXPECT_EQ(g_fwJobState.g_device, 0);
  EXPECT_EQ(g_fwJobState.deviceCount, 0);
  EXPECT_EQ(fwjob_RegWrite(0x80, 1, 0), 0);
  // The refused write of 0 must leave the earlier value on the chip.
  EXPECT_EQ(Chip(0).RegRead(0x80, 1), 0x5Au);
}

}  // namespace
