#include "emu/faults.h"

#include <gtest/gtest.h>

#include "emu/device_registry.h"
#include "emu/eeprom.h"
#include "emu/hid_bridge.h"

namespace emu {
namespace {

// One transfer: a register read command.
bool Poke(HidBridge& bridge) {
  return bridge.Set(0x87, {0x08, 0x0A, 0x00, 0x01});
}

TEST(Faults, UnplugAfterNTransfersLeavesEnumeration) {
  DeviceConfig config;
  config.faults.unplug_after = 3;
  HidBridge bridge(config);
  DeviceRegistry registry;
  int changes = 0;
  registry.AddListener([&] { ++changes; });
  ASSERT_GE(registry.Attach(bridge.device, nullptr), 0);
  EXPECT_EQ(changes, 1);

  EXPECT_TRUE(Poke(bridge));
  EXPECT_TRUE(Poke(bridge));
  EXPECT_EQ(registry.Present().size(), 1u);
  EXPECT_TRUE(Poke(bridge));  // the third is served, then the device is gone
  EXPECT_FALSE(bridge.hid->Present());
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(registry.Present().empty());
  EXPECT_EQ(registry.Attached().size(), 1u);
  EXPECT_FALSE(Poke(bridge));
  EXPECT_TRUE(bridge.Get().empty());
  EXPECT_EQ(bridge.hid->TransferCount(), 3u);

  DeviceConfig never;
  never.faults.unplug_after = 0;
  HidBridge absent(never);
  EXPECT_FALSE(absent.hid->Present());
  EXPECT_FALSE(Poke(absent));
}

TEST(Faults, FlakyTransfersFollowTheSeed) {
  auto pattern = [](double p, uint64_t seed) {
    DeviceConfig config;
    config.faults.flaky = p;
    config.faults.seed = seed;
    HidBridge bridge(config);
    std::string failures;
    for (int i = 0; i < 400; ++i)
      failures += Poke(bridge) ? '.' : 'x';
    return failures;
  };
  EXPECT_EQ(pattern(0.0, 1), std::string(400, '.'));
  EXPECT_EQ(pattern(1.0, 1), std::string(400, 'x'));
  const std::string a = pattern(0.25, 7);
  EXPECT_EQ(a, pattern(0.25, 7));
  EXPECT_NE(a, pattern(0.25, 8));
  const auto failed = std::count(a.begin(), a.end(), 'x');
  EXPECT_GT(failed, 60);
  EXPECT_LT(failed, 140);

  // A failed transfer changes nothing on the device.
  DeviceConfig always;
  always.faults.flaky = 1.0;
  HidBridge bridge(always);
  EXPECT_FALSE(bridge.Set(0x87, {0x09, 0x00, 0x00, 0x00}));
  EXPECT_EQ(bridge.device->chip().registers().ReadByte(0x0080), 0x80);
}

TEST(Faults, StuckEepromNeverFinishesItsFirstWriteCycle) {
  DeviceConfig config;
  config.faults.eeprom_stuck = true;
  HidBridge bridge(config);
  bridge.SetReg(0x0080, 0x00);
  const Bytes write = {0x0D, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x00, 0x01, 0x26};
  ASSERT_TRUE(bridge.Set(0x97, write));
  bridge.clock.Advance(10'000'000);
  EXPECT_FALSE(bridge.Set(0x97, write));
  ASSERT_TRUE(bridge.Set(0x97, {0x0C, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x00, 0x01}));
  EXPECT_EQ(bridge.Get()[0], 0x00);
}

TEST(Faults, StuckFlashStaysBusyAfterItsFirstStatusWrite) {
  DeviceConfig config;
  config.faults.flash_stuck = true;
  HidBridge bridge(config);
  const auto status = [&bridge] {
    EXPECT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(bridge.Set(0x93, {0x00, 0x01, 0x00, 0x05}));
    EXPECT_TRUE(bridge.Set(0x87, {0x0A, 0x00, 0x01, 0x01}));
    return bridge.Get()[0];
  };
  ASSERT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x00, 0x01, 0x01, 0x06}));
  ASSERT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x00, 0x02, 0x01, 0x01, 0x00}));
  bridge.clock.Advance(60'000'000);
  EXPECT_EQ(status() & 0x03, 0x03);  // busy, and the latch never drops
}

TEST(Faults, CorruptReadsDifferFromTheMemory) {
  DeviceConfig config;
  config.faults.corrupt_reads = true;
  HidBridge bridge(config);
  bridge.device->chip().eeprom().memory()[0] = 0x26;
  bridge.device->chip().flash().memory()[0] = 0x26;

  ASSERT_TRUE(bridge.Set(0x97, {0x0C, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x00, 0x01}));
  EXPECT_NE(bridge.Get()[1], 0x26);
  ASSERT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x87, {0x0A, 0x00, 0x01, 0x01}));
  EXPECT_NE(bridge.Get()[0], 0x26);
  // Identification and status stay readable, so the fault shows as bad data only.
  ASSERT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x00, 0x01, 0x00, 0x9F}));
  ASSERT_TRUE(bridge.Set(0x87, {0x0A, 0x00, 0x03, 0x01}));
  const Bytes id = bridge.Get();
  EXPECT_EQ(Bytes(id.begin(), id.begin() + 3), (Bytes{0xEF, 0x30, 0x13}));
}

TEST(Faults, UnknownJedecIdGetsTheDefaultSize) {
  for (const uint32_t id : {0xFFFFFFu, 0x123456u}) {
    DeviceConfig config;
    config.flash_id = id;
    HidBridge bridge(config);
    EXPECT_EQ(bridge.device->chip().flash().capacity(), 512u * 1024);
    ASSERT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(bridge.Set(0x93, {0x00, 0x01, 0x00, 0x9F}));
    ASSERT_TRUE(bridge.Set(0x87, {0x0A, 0x00, 0x03, 0x01}));
    const Bytes reply = bridge.Get();
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 3),
              (Bytes{static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8),
                     static_cast<uint8_t>(id)}));
  }
}

TEST(Timing, EachTransferCostsItsProfileLatency) {
  for (const auto& [profile, us] : {std::pair{TimingProfile::kFast, 10u},
                                    {TimingProfile::kUsbFs, 1000u},
                                    {TimingProfile::kUsbHs, 125u}}) {
    DeviceConfig config;
    config.timing = profile;
    HidBridge bridge(config);
    ASSERT_TRUE(Poke(bridge));
    EXPECT_FALSE(bridge.Get().empty());
    EXPECT_EQ(bridge.clock.ElapsedUs(), 2u * us);
  }
  DeviceConfig realtime;
  realtime.realtime = true;
  HidBridge bridge(realtime);
  ASSERT_TRUE(Poke(bridge));
  EXPECT_EQ(bridge.clock.ElapsedUs(), 0u);
}

}  // namespace
}  // namespace emu
