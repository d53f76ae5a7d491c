#include "platform/emulated/emulated_device_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace port {
namespace {

std::shared_ptr<emu::EmulatedDevice> Make() {
  std::string error;
  auto device = emu::EmulatedDevice::Create({}, nullptr, &error);
  EXPECT_NE(device, nullptr) << error;
  return device;
}

// The dialog hears of emulated devices as of real ones: one change per device, with its path.
TEST(EmulatedDeviceEvents, AttachAndDetachBecomeArrivalsAndRemovals) {
  emu::DeviceRegistry registry;
  const std::shared_ptr<emu::EmulatedDevice> first = Make();
  const int before = registry.Attach(first, nullptr);  // present before the watch: no change
  const std::string first_path = first->DevicePath(before);
  std::vector<DeviceChange> heard;
  const int token = AddDeviceChangeListener([&](const DeviceChange& c) { heard.push_back(c); });
  {
    const std::unique_ptr<DeviceChangeWatch> watch = WatchEmulatedDeviceChanges(registry);
    const std::shared_ptr<emu::EmulatedDevice> device = Make();
    const int id = registry.Attach(device, nullptr);
    const std::string path = device->DevicePath(id);
    registry.Detach(before);
    registry.DetachAll();
    EXPECT_EQ(heard, (std::vector<DeviceChange>{
                         {DeviceChangeAction::kArrival, "emulated", path},
                         {DeviceChangeAction::kRemoval, "emulated", first_path},
                         {DeviceChangeAction::kRemoval, "emulated", path},
                     }));
  }
  registry.Attach(Make(), nullptr);  // the watch has gone
  RemoveDeviceChangeListener(token);
  EXPECT_EQ(heard.size(), 3u);
}

}  // namespace
}  // namespace port
