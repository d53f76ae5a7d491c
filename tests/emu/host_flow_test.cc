// Whole downloads driven through the HID reports the way the host's retry and poll loops do.
#include <gtest/gtest.h>

#include "emu/hid_bridge.h"

namespace emu {
namespace {

// The host's I2C write: extended report; when refused, the legacy form and the bus-error bit.
bool I2cWrite(HidBridge& bridge, const Bytes& bytes) {
  Bytes ext = {0x0D, 0x00, 0xA0, 0x00, 0x00, static_cast<uint8_t>(bytes.size())};
  ext.insert(ext.end(), bytes.begin(), bytes.end());
  if (bridge.Set(0x97, ext)) {
    bridge.Set(0x93, ext);  // the host repeats the block and does not look at the result
    return true;
  }
  Bytes legacy = {0xA0, static_cast<uint8_t>(bytes.size()), 0x01};
  legacy.insert(legacy.end(), bytes.begin(), bytes.end());
  return bridge.Set(0x87, {0x03, 0x00, 0x00, 0x00}) && bridge.Set(0x93, legacy) &&
         (bridge.Reg(0x0005) & 0x10) == 0;
}

bool I2cRead(HidBridge& bridge, uint16_t address, Bytes* out) {
  if (!bridge.Set(0x97, {0x0C, 0x00, 0xA0, 0x01, 0x02, static_cast<uint8_t>(address >> 8),
                         static_cast<uint8_t>(address), 32})) {
    return false;
  }
  const Bytes reply = bridge.Get();
  if (reply.empty() || reply[0] < 1 || reply[0] > 38) return false;
  out->assign(reply.begin() + 1, reply.begin() + 33);
  return true;
}

// The host's SPI transactions: the command bytes as a write phase, then the read phase.
bool SpiWrite(HidBridge& bridge, const Bytes& bytes, bool end) {
  Bytes data = {0x00, static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(end)};
  data.insert(data.end(), bytes.begin(), bytes.end());
  return bridge.Set(0x87, {0x0B, 0x00, 0x00, 0x00}) && bridge.Set(0x93, data);
}
Bytes SpiRead(HidBridge& bridge, const Bytes& cmd, uint8_t n) {
  if (!cmd.empty() && !SpiWrite(bridge, cmd, false)) return {};
  if (!bridge.Set(0x87, {0x0A, 0x00, n, 0x01})) return {};
  Bytes reply = bridge.Get();
  reply.resize(n);
  return reply;
}
// Polls the status register until (status & mask) == value, for at most 3000 ms of device time.
bool WaitStatus(HidBridge& bridge, uint8_t mask, uint8_t value) {
  const uint64_t start = bridge.clock.ElapsedUs();
  while (bridge.clock.ElapsedUs() - start < 3'000'000) {
    const Bytes status = SpiRead(bridge, {0x05}, 1);
    if (!status.empty() && (status[0] & mask) == value) return true;
  }
  return false;
}

TEST(HostFlow, EepromDownloadRetriesThroughTheWriteCycles) {
  DeviceConfig config;
  config.eeprom_size = 4096;
  HidBridge bridge(config);
  bridge.SetReg(0x0080, 0x00);  // write protection off

  Bytes image(4096);
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i * 7 + 1);
  for (uint32_t at = 0; at < image.size(); at += 32) {
    Bytes piece = {static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)};
    piece.insert(piece.end(), image.begin() + at, image.begin() + at + 32);
    int tries = 0;
    while (!I2cWrite(bridge, piece))
      ASSERT_LT(++tries, 10'000) << at;
  }
  Bytes back;
  for (uint32_t at = 0; at < image.size(); at += 32) {
    Bytes piece;
    int tries = 0;
    while (!I2cRead(bridge, static_cast<uint16_t>(at), &piece))
      ASSERT_LT(++tries, 10'000);
    back.insert(back.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(back, image);
  // 128 write cycles of 5 ms went by on the device's clock.
  EXPECT_GE(bridge.clock.ElapsedUs(), 127u * 5000);
}

TEST(HostFlow, FlashUnprotectEraseProgramAndReadBack) {
  HidBridge bridge;
  auto write_enable = [&] {
    return SpiWrite(bridge, {0x06}, true) && WaitStatus(bridge, 0x03, 0x02);
  };
  ASSERT_TRUE(write_enable());
  const uint8_t status = SpiRead(bridge, {0x05}, 1).at(0);
  ASSERT_EQ(status & 0x0C, 0x0C);
  ASSERT_TRUE(SpiWrite(bridge, {0x01, static_cast<uint8_t>(status & 0xF3)}, true));
  ASSERT_TRUE(WaitStatus(bridge, 0x0D, 0x00));
  ASSERT_TRUE(write_enable());
  ASSERT_TRUE(SpiWrite(bridge, {0x20, 0x00, 0x10, 0x00}, true));  // sector 0x1000
  ASSERT_TRUE(WaitStatus(bridge, 0x03, 0x00));

  // One page in one program command of nine transactions.
  Bytes page(256);
  for (size_t i = 0; i < page.size(); ++i)
    page[i] = static_cast<uint8_t>(255 - i);
  ASSERT_TRUE(write_enable());
  ASSERT_TRUE(SpiWrite(bridge, {0x02, 0x00, 0x10, 0x00}, false));
  for (size_t at = 0; at < page.size(); at += 32) {
    ASSERT_TRUE(
        SpiWrite(bridge, Bytes(page.begin() + at, page.begin() + at + 32), at + 32 == page.size()));
  }
  ASSERT_TRUE(WaitStatus(bridge, 0x03, 0x00));

  Bytes back;
  ASSERT_TRUE(SpiWrite(bridge, {0x03, 0x00, 0x10, 0x00}, false));
  for (size_t at = 0; at < page.size(); at += 32) {
    ASSERT_TRUE(bridge.Set(0x87, {0x0A, 0x00, 32, static_cast<uint8_t>(at + 32 == page.size())}));
    const Bytes reply = bridge.Get();
    back.insert(back.end(), reply.begin(), reply.begin() + 32);
  }
  EXPECT_EQ(back, page);
}

}  // namespace
}  // namespace emu
