#include "emu/hid_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "emu/eeprom.h"
#include "emu/hid_bridge.h"

namespace emu {
namespace {

Bytes Slice(const Bytes& bytes, size_t from, size_t n) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + n);
}

TEST(HidFrontEnd, RegisterAccessInTheShortAndLongIndexForms) {
  HidBridge bridge;
  // Write of index 0x0012, Len 2, value 0x1234 in the 8-bit form, read back both ways.
  ASSERT_TRUE(bridge.Set(0x87, {0x01, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x12, 0x02, 0x34, 0x12}));
  ASSERT_TRUE(bridge.Set(0x87, {0x00, 0x12, 0x01, 0x00}));
  EXPECT_EQ(Slice(bridge.Get(), 0, 4), (Bytes{0x34, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x87, {0x08, 0x12, 0x00, 0x02}));
  EXPECT_EQ(Slice(bridge.Get(), 0, 4), (Bytes{0x34, 0x12, 0x00, 0x00}));

  ASSERT_TRUE(bridge.Set(0x87, {0x09, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x23, 0x01, 0x01, 0x5A}));
  ASSERT_TRUE(bridge.Set(0x87, {0x08, 0x23, 0x01, 0x01}));
  EXPECT_EQ(bridge.Get()[0], 0x5A);

  // Refused: a data report nothing announced, lengths outside 1..4, unknown commands and IDs.
  EXPECT_FALSE(bridge.Set(0x93, {0x12, 0x01, 0x00}));
  EXPECT_FALSE(bridge.Set(0x87, {0x08, 0x12, 0x00, 0x05}));
  EXPECT_FALSE(bridge.Set(0x87, {0x00, 0x12, 0x00, 0x00}));
  EXPECT_FALSE(bridge.Set(0x87, {0x42, 0x00, 0x00, 0x00}));
  EXPECT_FALSE(bridge.Set(0x88, {0x00}));
  Bytes get87 = {0x87, 0, 0, 0, 0};
  EXPECT_FALSE(bridge.hid->GetFeature(get87));
}

TEST(HidFrontEnd, LaterGenerationsRefuseTheEightBitRegisterForms) {
  for (const uint8_t gen : {5, 6}) {
    DeviceConfig config;
    config.gen = gen;
    HidBridge bridge(config);
    EXPECT_FALSE(bridge.Set(0x87, {0x00, 0x12, 0x01, 0x00})) << int{gen};
    EXPECT_FALSE(bridge.Set(0x87, {0x01, 0x00, 0x00, 0x00})) << int{gen};
    EXPECT_FALSE(bridge.Set(0x93, {0x12, 0x01, 0x5A}));  // nothing was announced
    bridge.SetReg(0x0012, 0x5A);
    EXPECT_EQ(bridge.Reg(0x0012), 0x5Au);
  }
}

TEST(HidFrontEnd, ChipIdentificationByGeneration) {
  for (const auto& [gen, id] : {std::pair{1, 0x51}, {5, 0xB7}, {6, 0xC1}}) {
    DeviceConfig config;
    config.gen = static_cast<uint8_t>(gen);
    HidBridge bridge(config);
    ASSERT_TRUE(bridge.Set(0x87, {0x08, 0x00, 0x00, 0x04}));
    EXPECT_EQ(bridge.Get()[0], id) << gen;
  }
}

TEST(HidFrontEnd, ExtendedEepromReadRepliesCountThenData) {
  HidBridge bridge;
  auto eeprom = bridge.device->chip().eeprom().memory();
  for (int i = 0; i < 16; ++i)
    eeprom[0x10 + i] = static_cast<uint8_t>(0x40 + i);

  ASSERT_TRUE(bridge.Set(0x97, {0x0C, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x10}));
  const Bytes reply = bridge.Get();
  EXPECT_EQ(reply[0], 0x10);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(reply[1 + i], 0x40 + i) << i;
  EXPECT_EQ(bridge.Reg(0x0005) & 0x10, 0u);

  // Nothing at 0x50: count 0, and the bus-error bit is set.
  ASSERT_TRUE(bridge.Set(0x97, {0x0C, 0x00, 0x50, 0x01, 0x01, 0x00, 0x04}));
  EXPECT_EQ(bridge.Get()[0], 0x00);
  EXPECT_EQ(bridge.Reg(0x0005) & 0x10, 0x10u);
}

TEST(HidFrontEnd, ShortReadsReportTheCountReallyMoved) {
  DeviceConfig config;
  config.faults.short_reads = true;
  HidBridge bridge(config);
  auto eeprom = bridge.device->chip().eeprom().memory();
  std::fill_n(eeprom.begin() + 0x10, 16, 0x77);
  ASSERT_TRUE(bridge.Set(0x97, {0x0C, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x10}));
  const Bytes reply = bridge.Get();
  EXPECT_EQ(reply[0], 0x0F);
  EXPECT_EQ(reply[15], 0x77);
  EXPECT_EQ(reply[16], 0x00);
}

TEST(HidFrontEnd, LegacyBridgeRefusesTheExtendedReportAndServesTheLegacyForms) {
  DeviceConfig config;
  config.legacy = true;
  HidBridge bridge(config);
  auto eeprom = bridge.device->chip().eeprom().memory();
  for (int i = 0; i < 16; ++i)
    eeprom[0x10 + i] = static_cast<uint8_t>(0x40 + i);

  const auto descriptor = bridge.hid->ReportDescriptor();
  const Bytes report_97 = {0x85, 0x97};
  EXPECT_EQ(std::search(descriptor.begin(), descriptor.end(), report_97.begin(), report_97.end()),
            descriptor.end());
  EXPECT_FALSE(bridge.Set(0x97, {0x0C, 0x00, 0xA0, 0x01, 0x02, 0x00, 0x10, 0x10}));

  // The host's fallback: the sub-address as a legacy write, then the legacy read.
  ASSERT_TRUE(bridge.Set(0x87, {0x03, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0xA0, 0x02, 0x01, 0x00, 0x10}));
  EXPECT_EQ(bridge.Reg(0x0005) & 0x10, 0u);
  ASSERT_TRUE(bridge.Set(0x87, {0x02, 0xA0, 0x10, 0x01}));
  const Bytes reply = bridge.Get();
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(reply[i], 0x40 + i) << i;
  EXPECT_EQ(bridge.Reg(0x0005) & 0x10, 0u);
}

TEST(HidFrontEnd, EepromWritesFollowTheWriteProtectPinAndTheWriteCycle) {
  HidBridge bridge;
  const Bytes write = {0x0D, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x40, 0x02, 0xAA, 0xBB};
  const Bytes read = {0x0C, 0x00, 0xA0, 0x00, 0x02, 0x00, 0x40, 0x02};
  auto read_back = [&] {
    EXPECT_TRUE(bridge.Set(0x97, read));
    return Slice(bridge.Get(), 0, 3);
  };

  // Power-on: GPIO bit 7 high, the EEPROM acknowledges and keeps nothing.
  EXPECT_EQ(bridge.Reg(0x0084), 0x80u);
  ASSERT_TRUE(bridge.Set(0x97, write));
  ASSERT_TRUE(bridge.Set(0x93, write));  // the host repeats the block
  EXPECT_EQ(read_back(), (Bytes{0x02, 0xFF, 0xFF}));

  bridge.SetReg(0x0080, 0x00);
  EXPECT_EQ(bridge.Reg(0x0084), 0x00u);
  ASSERT_TRUE(bridge.Set(0x97, write));
  // In its write cycle the EEPROM acknowledges nothing: the extended write is refused, the
  // legacy one reports through register 0x05, a read replies with count 0.
  EXPECT_FALSE(bridge.Set(0x97, write));
  ASSERT_TRUE(bridge.Set(0x87, {0x03, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0xA0, 0x04, 0x01, 0x00, 0x40, 0xCC, 0xDD}));
  EXPECT_EQ(bridge.Reg(0x0005) & 0x10, 0x10u);
  EXPECT_EQ(read_back()[0], 0x00);

  bridge.clock.Advance(Eeprom::kWriteCycleUs);
  EXPECT_EQ(read_back(), (Bytes{0x02, 0xAA, 0xBB}));
}

TEST(HidFrontEnd, SpiTransactionsKeepChipSelectUntilEndFlag) {
  HidBridge bridge;
  auto flash = bridge.device->chip().flash().memory();
  for (int i = 0; i < 64; ++i)
    flash[0x1000 + i] = static_cast<uint8_t>(i);

  // Read of 32 bytes at 0x1000: the command alone with EndFlag 0, then the read phase.
  ASSERT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x00, 0x04, 0x00, 0x03, 0x00, 0x10, 0x00}));
  ASSERT_TRUE(bridge.Set(0x87, {0x0A, 0x00, 0x20, 0x00}));
  Bytes reply = bridge.Get();
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(reply[i], i) << i;
  EXPECT_EQ(reply[32], 0x00);
  EXPECT_TRUE(bridge.device->chip().flash().Selected());
  ASSERT_TRUE(bridge.Set(0x87, {0x0A, 0x00, 0x01, 0x01}));
  EXPECT_EQ(bridge.Get()[0], 32);
  EXPECT_FALSE(bridge.device->chip().flash().Selected());

  // Status read; a write phase longer than the report carries is refused.
  ASSERT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x00, 0x01, 0x00, 0x05}));
  ASSERT_TRUE(bridge.Set(0x87, {0x0A, 0x00, 0x01, 0x01}));
  EXPECT_EQ(bridge.Get()[0], 0x0C);
  ASSERT_TRUE(bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}));
  EXPECT_FALSE(bridge.Set(0x93, {0x00, 38, 0x01}));
}

TEST(HidFrontEnd, ParametersAndCustomCommands) {
  HidBridge bridge;
  ASSERT_TRUE(bridge.Set(0x87, {0x05, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(bridge.Set(0x93, {0x07, 0x02, 0xCD, 0xAB}));
  ASSERT_TRUE(bridge.Set(0x87, {0x04, 0x07, 0x02, 0x00}));
  EXPECT_EQ(Slice(bridge.Get(), 0, 4), (Bytes{0xCD, 0xAB, 0x00, 0x00}));

  ASSERT_TRUE(bridge.Set(0x97, {0x1D, 0x00, 0x05, 0x01}));
  EXPECT_EQ(bridge.Get(), Bytes(40, 0x00));
  const Bytes custom_write = {0x1E, 0x00, 0x05, 0x01, 0x7F};
  ASSERT_TRUE(bridge.Set(0x97, custom_write));
  EXPECT_TRUE(bridge.Set(0x93, custom_write));
}

TEST(HidFrontEnd, DescriptorAndAttributes) {
  DeviceConfig config;
  config.vid = 0x1234;
  config.pid = 0x5678;
  HidBridge bridge(config);
  EXPECT_EQ(bridge.hid->Attributes().vendor_id, 0x1234);
  EXPECT_EQ(bridge.hid->Attributes().product_id, 0x5678);
  const auto d = bridge.hid->ReportDescriptor();
  const Bytes expected_tail = {0x85, 0x87, 0x09, 0x01, 0x95, 0x04, 0xB1, 0x02, 0x85,
                               0x93, 0x09, 0x02, 0x95, 0x28, 0xB1, 0x02, 0x85, 0x97,
                               0x09, 0x03, 0x95, 0x28, 0xB1, 0x02, 0xC0};
  ASSERT_GE(d.size(), expected_tail.size());
  EXPECT_EQ(Bytes(d.end() - expected_tail.size(), d.end()), expected_tail);
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 3), (Bytes{0x06, 0x00, 0xFF}));
}

}  // namespace
}  // namespace emu
