/*
 * Checks the record of device nodes that could not be opened, the hint built from it, and the
 * vendor ID test for the udev rule. The record outlives any one call, so the first test empties it
 * before and after use.
 */
#include "platform/device_access.h"

#include <gtest/gtest.h>

namespace port {
namespace {

TEST(DeviceAccess, DeniedNodesAreNamedOnceAndForgottenPerBackend) {
  ClearDeniedDeviceNodes();
  EXPECT_EQ(DeviceAccessHint(DeniedDeviceNodes()), "");

  NoteDeniedDeviceNode("/dev/hidraw2");
  NoteDeniedDeviceNode("/dev/video1");
  NoteDeniedDeviceNode("/dev/hidraw2");
  EXPECT_EQ(DeniedDeviceNodes(), (std::vector<std::string>{"/dev/hidraw2", "/dev/video1"}));
  const std::string hint = DeviceAccessHint(DeniedDeviceNodes());
  EXPECT_EQ(hint.rfind("Permission denied opening /dev/hidraw2, /dev/video1.\n", 0), 0u) << hint;
  EXPECT_NE(hint.find("70-pelirow.rules"), std::string::npos);
  EXPECT_NE(hint.find("udevadm"), std::string::npos);

  // The argument works as a path prefix: /dev/hidraw2 goes and /dev/video1 stays.
  ClearDeniedDeviceNodes("/dev/hidraw");
  EXPECT_EQ(DeniedDeviceNodes(), (std::vector<std::string>{"/dev/video1"}));
  ClearDeniedDeviceNodes();
  EXPECT_TRUE(DeniedDeviceNodes().empty());
}

TEST(DeviceAccess, TheRuleCoversTheMakersVendorId) {
  EXPECT_TRUE(DeviceAccessRuleCovers(PELIROW_MAKER_VID));
  // Flipping all 16 bits gives an ID that cannot equal the maker's.
  EXPECT_FALSE(DeviceAccessRuleCovers(static_cast<uint16_t>(PELIROW_MAKER_VID ^ 0xFFFF)));
}

}  // namespace
}  // namespace port
