#include "emu/device_registry.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace emu {
namespace {

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

std::shared_ptr<EmulatedDevice> Make(DeviceConfig config = {}) {
  std::string error;
  auto device = EmulatedDevice::Create(config, nullptr, &error);
  EXPECT_NE(device, nullptr) << error;
  return device;
}

TEST(DeviceRegistry, EveryAttachAndDetachRaisesAChange) {
  DeviceRegistry registry;
  int changes = 0;
  const int token = registry.AddListener([&] { ++changes; });
  const int a = registry.Attach(Make(), nullptr);
  const int b = registry.Attach(Make(), nullptr);
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(registry.Present().size(), 2u);
  EXPECT_EQ(registry.Present()[0].id, a);

  EXPECT_TRUE(registry.Detach(a));
  EXPECT_FALSE(registry.Detach(a));
  EXPECT_EQ(changes, 3);
  ASSERT_EQ(registry.Present().size(), 1u);
  EXPECT_EQ(registry.Present()[0].id, b);

  registry.RemoveListener(token);
  registry.DetachAll();
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(registry.Attached().empty());
}

TEST(DeviceRegistry, TwoDevicesCannotShareAStateFolder) {
  TempDir temp;
  DeviceConfig config;
  config.state_dir = temp.path().string();
  DeviceRegistry registry;
  auto first = Make(config);
  ASSERT_GE(registry.Attach(first, nullptr), 0);

  // The first device holds the folder's lock, so a second one on it is not even made.
  std::string error;
  config.state_dir = (temp.path() / "." / "").string();
  EXPECT_EQ(EmulatedDevice::Create(config, nullptr, &error), nullptr);
  EXPECT_NE(error.find("the state folder is in use"), std::string::npos) << error;
  EXPECT_EQ(registry.Attach(first, &error), -1);
  EXPECT_EQ(registry.Attached().size(), 1u);

  config.state_dir = (temp.path() / "other").string();
  EXPECT_GE(registry.Attach(Make(config), nullptr), 0);
}

TEST(EmulatedDevice, PathCarriesVidAndPid) {
  DeviceConfig config;
  config.vid = 0x1A2B;
  config.pid = 0x2002;
  EXPECT_NE(Make(config)->DevicePath(3).find("vid_1a2b&pid_2002#emu&3"), std::string::npos);
}

}  // namespace
}  // namespace emu
