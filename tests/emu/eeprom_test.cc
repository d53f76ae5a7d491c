#include "emu/eeprom.h"

#include <gtest/gtest.h>

#include <vector>

#include "emu/i2c_bus.h"

namespace emu {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values)
    out.push_back(static_cast<uint8_t>(v));
  return out;
}

std::vector<uint8_t> ReadAt(Eeprom& eeprom, uint32_t address, size_t n, uint64_t now) {
  const auto sub = Bytes({static_cast<int>(address >> 8), static_cast<int>(address & 0xFF)});
  EXPECT_TRUE(eeprom.Write(sub, false, now, /*stop=*/false));
  std::vector<uint8_t> out(n);
  EXPECT_TRUE(eeprom.Read(out, now));
  return out;
}

TEST(Eeprom, WriteWrapsInsideItsPageAndLaterBytesOverwriteEarlier) {
  Eeprom eeprom(4096);
  // 36 data bytes from 0x001C: 4 fill the end of page 0x0000, the rest wrap to its start, and
  // the last 4 overwrite the first 4 (0x1C..0x1F) again.
  std::vector<uint8_t> write = {0x00, 0x1C};
  for (int i = 0; i < 36; ++i)
    write.push_back(static_cast<uint8_t>(i));
  ASSERT_TRUE(eeprom.Write(write, false, 0));

  const auto page = ReadAt(eeprom, 0x0000, 32, Eeprom::kWriteCycleUs);
  for (int i = 0; i < 28; ++i)
    EXPECT_EQ(page[i], 4 + i) << i;
  for (int i = 28; i < 32; ++i)
    EXPECT_EQ(page[i], 32 + (i - 28)) << i;
  EXPECT_EQ(ReadAt(eeprom, 0x0020, 1, Eeprom::kWriteCycleUs)[0], 0xFF);  // next page untouched
}

TEST(Eeprom, NoAcknowledgeDuringTheWriteCycleOnly) {
  Eeprom eeprom(8192);
  const auto write = Bytes({0x01, 0x00, 0xAB});
  ASSERT_TRUE(eeprom.Write(write, false, 1000));
  std::vector<uint8_t> out(1);
  EXPECT_FALSE(eeprom.Write(write, false, 1000 + Eeprom::kWriteCycleUs - 1));
  EXPECT_FALSE(eeprom.Read(out, 1000 + Eeprom::kWriteCycleUs - 1));
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(ReadAt(eeprom, 0x0100, 1, 1000 + Eeprom::kWriteCycleUs)[0], 0xAB);

  // Setting the address alone starts no cycle.
  ASSERT_TRUE(eeprom.Write(Bytes({0x00, 0x00}), false, 20000));
  EXPECT_FALSE(eeprom.Busy(20000));
}

TEST(Eeprom, WriteProtectAcknowledgesButStoresNothing) {
  Eeprom eeprom(4096);
  EXPECT_TRUE(eeprom.Write(Bytes({0x00, 0x10, 0x12, 0x34}), /*write_protect=*/true, 0));
  EXPECT_FALSE(eeprom.Busy(0));
  EXPECT_EQ(ReadAt(eeprom, 0x0010, 2, 0), Bytes({0xFF, 0xFF}));
}

TEST(Eeprom, AddressBitsAboveTheSizeAreIgnoredAndReadsRollOver) {
  Eeprom eeprom(4096);
  ASSERT_TRUE(eeprom.Write(Bytes({0x10, 0x05, 0x77}), false, 0));  // 0x1005 is 0x0005
  EXPECT_EQ(ReadAt(eeprom, 0x0005, 1, Eeprom::kWriteCycleUs)[0], 0x77);
  eeprom.memory()[4095] = 0x11;
  eeprom.memory()[0] = 0x22;
  EXPECT_EQ(ReadAt(eeprom, 0x0FFF, 2, Eeprom::kWriteCycleUs), Bytes({0x11, 0x22}));
}

TEST(I2cBus, OnlyTheEepromAddressAnswers) {
  Eeprom eeprom(4096);
  eeprom.memory()[0x20] = 0x5A;
  I2cBus bus(eeprom);
  std::vector<uint8_t> out(1);
  EXPECT_TRUE(bus.WriteRead(0xA0, Bytes({0x00, 0x20}), out, 0));
  EXPECT_EQ(out[0], 0x5A);
  for (const uint8_t dev : {0x00, 0x50, 0xA2, 0xAE, 0xFE}) {
    EXPECT_FALSE(bus.Write(dev, {}, false, 0)) << int{dev};
    EXPECT_FALSE(bus.Read(dev, out, 0)) << int{dev};
    EXPECT_EQ(out[0], 0xFF);
  }
}

}  // namespace
}  // namespace emu
