// The SPI flash driver against the emulated bridge: how commands split into SPI steps, the
// read-modify-write, identification, block protection and the bounded waits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "devlib/storage/sflash.h"
#include "emu/flash_catalog.h"
#include "platform/clock.h"
#include "sflash_fixture.h"
#include "support/bytes.h"

namespace devlib_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing_support::Bytes;

constexpr const char* kGetInfo = "[ovVidHidCls_SPI_Flash_GetInfo] ";

using testing_support::Pattern;

// The first 64 KiB of the part (the whole of the smallest) get a pattern; the rest stays erased.
void Fill(emu::SpiFlash& flash, uint8_t seed) {
  const Bytes pattern = Pattern(0x10000, seed);
  std::copy(pattern.begin(), pattern.end(), flash.memory().begin());
}

Bytes Memory(emu::SpiFlash& flash, uint32_t address, uint32_t count) {
  const auto start = flash.memory().begin() + address;
  return Bytes(start, start + count);
}

// A write step's text for these bytes.
std::string WriteStep(std::span<const uint8_t> bytes, bool end) {
  std::string text = "write";
  for (const uint8_t byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02x", byte);
    text += hex;
  }
  return text + (end ? " end" : "");
}

TEST_F(SFlashTest, LongTransfersSplitInto32ByteStepsThatReleaseChipSelectOnTheLast) {
  Attach("hid,boot=flash", true);
  Fill(flash(), 1);
  const std::pair<uint32_t, std::vector<std::string>> reads[] = {
      {32, {"write 03 00 12 34", "read 32 end"}},
      {33, {"write 03 00 12 34", "read 32", "read 1 end"}},
      {65, {"write 03 00 12 34", "read 32", "read 32", "read 1 end"}},
  };
  for (const auto& [count, steps] : reads) {
    Steps();
    Bytes out(count);
    ASSERT_EQ(devlib::sflash_Read(0, 0x1234, count, out.data()), 1) << count;
    EXPECT_EQ(Steps(), steps) << count;
    EXPECT_EQ(out, Memory(flash(), 0x1234, count)) << count;
  }

  ASSERT_EQ(devlib::sflash_SetProtection(0, 0), 1);
  const Bytes data = Pattern(33, 0x40);
  Steps();
  ASSERT_EQ(devlib::sflash_PageProgram(0, 0x20100, 33, data.data()), 1);
  const std::vector<std::string> steps = Steps();
  const auto program = std::find_if(steps.begin(), steps.end(),
                                    [](const std::string& s) { return s.starts_with("write 02"); });
  ASSERT_LE(program + 3, steps.end());
  EXPECT_THAT(std::vector(program, program + 3),
              ElementsAre("write 02 02 01 00", WriteStep(std::span(data).first(32), false),
                          WriteStep(std::span(data).last(1), true)));
  EXPECT_EQ(Memory(flash(), 0x20100, 33), data);
}

TEST_F(SFlashTest, UpdateChangesExactlyItsBytesAcrossASectorBoundary) {
  // 256-byte and 32-byte program pages.
  for (const char* device_string : {"hid,boot=flash", "hid,boot=flash,flash=MX25L5121E"}) {
    Attach(device_string);
    Fill(flash(), 3);
    Bytes expected = Memory(flash(), 0, flash().capacity());
    const Bytes data = Pattern(16, 0x80);
    std::copy(data.begin(), data.end(), expected.begin() + 0x0FF8);

    ASSERT_EQ(devlib::sflash_Update(0, 0x0FF8, 16, data.data()), 1) << device_string;
    const Bytes memory = Memory(flash(), 0, flash().capacity());
    const auto [at, _] = std::mismatch(memory.begin(), memory.end(), expected.begin());
    EXPECT_EQ(at, memory.end()) << device_string << ": first wrong byte at "
                                << (at - memory.begin());
  }
}

TEST_F(SFlashTest, IdentifiesEveryPartTheEmulatorCanFit) {
  for (const emu::FlashPart& part : emu::FlashCatalog()) {
    char id[8];
    std::snprintf(id, sizeof id, "%06x", static_cast<unsigned>(part.jedec_id));
    Attach(std::string("hid,boot=flash,flash=") + id);
    log.Clear();
    devlib::SFlashInfo info;
    ASSERT_EQ(devlib::ovVidHidCls_SPI_Flash_GetInfo(0, &info), 1) << part.name;
    EXPECT_EQ(info.capacity, part.capacity) << part.name;
    EXPECT_EQ(info.page_size, part.page_size) << part.name;
    EXPECT_THAT(log.Lines(), Contains(std::string(kGetInfo) + "SPI FlashType : " + part.name));
  }
}

TEST_F(SFlashTest, UnknownIdIsRetriedForOneSecondThenFailsAndNothingIsWritten) {
  Attach("hid,boot=flash,flash=ffffff");
  Fill(flash(), 4);
  log.Clear();
  const uint64_t start = ElapsedMs();
  devlib::SFlashInfo info{7, 7};
  EXPECT_EQ(devlib::ovVidHidCls_SPI_Flash_GetInfo(0, &info), 0);
  const uint64_t waited = ElapsedMs() - start;
  EXPECT_GE(waited, 1000u);
  EXPECT_LT(waited, 1010u);
  EXPECT_EQ(info.capacity, 7u);
  const std::vector<std::string> lines = log.Lines();
  EXPECT_GT(std::count(lines.begin(), lines.end(), std::string(kGetInfo) + "retry..."), 100);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::string(kGetInfo) + "Read SFlash Info fail.");

  // Writing needs the page size, so it fails before touching the part.
  const Bytes data(16, 0x00);
  EXPECT_EQ(devlib::sflash_Update(0, 0x100, 16, data.data()), 0);
  EXPECT_EQ(Memory(flash(), 0, 0x1000), Pattern(0x1000, 4));
}

TEST_F(SFlashTest, ProtectWritesTheStatusOnlyWhenAProtectBitIsClear) {
  Attach("hid,boot=flash", true);
  ASSERT_EQ(FlashStatus() & 0x0C, 0x0C);  // parts power up protected
  Steps();
  EXPECT_EQ(devlib::sflash_Protect(0), 1);
  EXPECT_THAT(Steps(), ElementsAre("write 05", "read 1 end"));

  ASSERT_EQ(devlib::sflash_SetProtection(0, 0), 1);
  ASSERT_EQ(FlashStatus() & 0x0E, 0x00);
  ASSERT_EQ(devlib::sflash_WriteEnable(0), 1);
  Steps();
  EXPECT_EQ(devlib::sflash_Protect(0), 1);
  EXPECT_THAT(Steps(), Contains("write 01 0e end"));
  EXPECT_EQ(FlashStatus() & 0x0C, 0x0C);
}

TEST_F(SFlashTest, StatusWaitLastsThreeSecondsAlsoWhenTheTickCountWraps) {
  // How long before the tick count wraps the operation starts; 0: no wrap.
  for (const uint64_t before_wrap_ms : {uint64_t{0}, uint64_t{1500}}) {
    // The part never takes the status write that lifts its protection (no write enable first).
    Attach("hid,boot=flash,timing=usb-fs");
    if (before_wrap_ms != 0) {
      clock().Advance(((uint64_t{1} << 32) - before_wrap_ms) * 1000 - clock().ElapsedUs());
    }
    const uint32_t tick_before = port::GetTickCount();
    const uint64_t start = ElapsedMs();
    EXPECT_EQ(devlib::sflash_Unprotect(0), 0);
    const uint64_t waited = ElapsedMs() - start;
    // The count restarts at the wrap: the time before it may be counted again, never lost.
    EXPECT_GE(waited, 3000u) << before_wrap_ms;
    EXPECT_LT(waited, 3100u + before_wrap_ms) << before_wrap_ms;
    EXPECT_EQ(port::GetTickCount() < tick_before, before_wrap_ms != 0);
  }
}

TEST_F(SFlashTest, AFailedStepLeavesNoCommandOpenToSwallowTheNext) {
  // One transfer in five fails. A read that stops half-way with chip select held would make the
  // next read's command bytes dummies of the old one, and its data come from the old address. A
  // read cut short goes on with a new command where it stopped, so every read ends right.
  Attach("hid,boot=flash,flaky=0.2,seed=7");
  Fill(flash(), 5);
  for (uint32_t i = 0; i < 200; ++i) {
    const uint32_t address = (i * 97) % 0x8000;
    Bytes out(40);
    ASSERT_EQ(devlib::sflash_Read(0, address, 40, out.data()), 1) << "read " << i;
    ASSERT_EQ(out, Memory(flash(), address, 40)) << "read " << i << " at " << address;
  }
}

// Program and erase commands that lose a transfer are sent again whole, and get through.
TEST_F(SFlashTest, LostTransfersCostRetriesNotTheCommand) {
  Attach("hid,boot=flash,flaky=0.05,seed=11");
  const Bytes data = Pattern(256, 3);
  for (uint32_t sector = 0; sector < 8; ++sector) {
    const uint32_t address = 0x10000 + sector * 0x1000;
    ASSERT_EQ(devlib::sflash_SectorErase(0, address), 1) << "sector " << sector;
    ASSERT_EQ(devlib::sflash_PageProgram(0, address, 256, data.data()), 1) << "sector " << sector;
    EXPECT_EQ(Memory(flash(), address, 256), data) << "sector " << sector;
  }
}

}  // namespace
}  // namespace devlib_test
