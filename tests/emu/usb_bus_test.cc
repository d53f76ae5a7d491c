#include "emu/usb_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/chip.h"
#include "platform/virtual_clock.h"

namespace emu {
namespace {

struct BusCase {
  int devices;
  const char* bus;  // "" : a port each
  uint32_t per_frame;
  uint64_t ms;  // the gang's time on the virtual clock
};

// Ten 1 ms transfers per device, all devices at once: ports of their own cost one device's time,
// a shared bus as many frames as it takes to carry every transfer.
class BusTimeTest : public ::testing::TestWithParam<BusCase> {};

TEST_P(BusTimeTest, AGangCostsWhatItsBusAllows) {
  const BusCase& c = GetParam();
  port::VirtualClock clock;
  std::vector<std::unique_ptr<Chip>> chips;
  std::vector<std::function<void()>> tasks;
  for (int i = 0; i < c.devices; ++i) {
    DeviceConfig config;
    config.timing = TimingProfile::kUsbFs;
    config.bus = c.bus;
    config.bus_frame = c.per_frame;
    std::string error;
    chips.push_back(Chip::Create(config, &clock, &error));
    ASSERT_NE(chips.back(), nullptr) << error;
    tasks.emplace_back([chip = chips.back().get()] {
      for (int n = 0; n < 10; ++n) {
        const Chip::Transfer transfer(*chip);
        ASSERT_TRUE(transfer.ok());
      }
    });
  }
  clock.RunInParallel(tasks);
  EXPECT_EQ(clock.ElapsedUs(), c.ms * 1000);
}

INSTANTIATE_TEST_SUITE_P(Gangs, BusTimeTest,
                         ::testing::Values(BusCase{1, "", 10, 10}, BusCase{24, "", 10, 10},
                                           BusCase{4, "hub", 10, 10}, BusCase{4, "hub", 2, 20},
                                           BusCase{24, "hub", 10, 24}, BusCase{3, "hub", 1, 30}));

// Two threads on one device: its transfers are served one after the other on the virtual clock
// too, so the device's time never runs backwards and no transfer is free.
TEST(DeviceTime, ATransferWaitsForTheDevicesLastOne) {
  port::VirtualClock clock;
  DeviceConfig config;
  config.timing = TimingProfile::kUsbFs;
  std::string error;
  const auto chip = Chip::Create(config, &clock, &error);
  ASSERT_NE(chip, nullptr) << error;
  std::vector<uint64_t> times[2];
  std::vector<std::function<void()>> tasks;
  for (auto& seen : times) {
    tasks.emplace_back([&chip, &seen] {
      for (int n = 0; n < 5; ++n) {
        const Chip::Transfer transfer(*chip);
        seen.push_back(chip->timing().NowUs());
      }
    });
  }
  clock.RunInParallel(tasks);
  EXPECT_EQ(clock.ElapsedUs(), 10'000u);
  std::vector<uint64_t> all = times[0];
  all.insert(all.end(), times[1].begin(), times[1].end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "two transfers at once";
}

}  // namespace
}  // namespace emu
