#include "fwjob/fw_eeprom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "devlib/base/library_state.h"
#include "emulated_bridges.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/job_device.h"
#include "platform/clock.h"
#include "platform/virtual_clock.h"
#include "support/bytes.h"

using namespace fwjob;

namespace {

using testing_support::Bytes;

constexpr uint64_t kMs = 1000;  // virtual clock microseconds

using testing_support::Pattern;

Bytes Memory(emu::Chip& chip, uint32_t offset, size_t count) {
  const auto memory = chip.eeprom().memory();
  return Bytes(memory.begin() + offset, memory.begin() + offset + count);
}

class FwEepromTest : public fwjob_test::EmulatedBridgesTest {
 protected:
  void AttachEeprom(const std::string& device_string) {
    Attach({device_string});
    ReleaseWriteProtect();
  }
};

// Back-to-back writes meet the part in its write cycle; the retry carries them through, and
// the word address goes out most significant byte first.
TEST_F(FwEepromTest, WritesAndReadsThroughTheWriteCycle) {
  AttachEeprom("hid");
  const Bytes image = Pattern(96, 0x31);
  for (uint16_t off = 0; off < image.size(); off += 32)
    ASSERT_TRUE(FwEeprom_WriteRetry(kEepromDevAddr, kEepromSubAddrLen, 0x1240 + off, 32,
                                    image.data() + off));
  EXPECT_EQ(Memory(Chip(), 0x1240, image.size()), image);

  Bytes back(image.size());
  for (uint16_t off = 0; off < back.size(); off += 32)
    ASSERT_TRUE(
        FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0x1240 + off, 32, back.data() + off));
  EXPECT_EQ(back, image);
}

TEST_F(FwEepromTest, StuckEepromGivesUpAfter3000Ms) {
  AttachEeprom("hid,eeprom-stuck,timing=usb-fs");
  const Bytes data = Pattern(4, 1);
  // The first stored write starts the cycle that never ends.
  ASSERT_TRUE(FwEeprom_WriteRetry(kEepromDevAddr, kEepromSubAddrLen, 0, 4, data.data()));

  for (const bool write : {true, false}) {
    SCOPED_TRACE(write ? "write" : "read");
    Bytes out(4);
    const uint64_t start = Clock().ElapsedUs();
    const bool ok = write
                        ? FwEeprom_WriteRetry(kEepromDevAddr, kEepromSubAddrLen, 32, 4, data.data())
                        : FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0, 4, out.data());
    const uint64_t waited = Clock().ElapsedUs() - start;
    EXPECT_FALSE(ok);
    EXPECT_GE(waited, 3000 * kMs);
    EXPECT_LT(waited, 3050 * kMs);
  }
}

class ScopedClock {
 public:
  explicit ScopedClock(port::Clock* clock) { port::InstallClock(clock); }
  ~ScopedClock() { port::InstallClock(nullptr); }
};

// No device in the table, so every read fails at once; each tick read costs 1 ms. The retry
// must run a full 3000 ms after the counter wraps, not end at the wrap.
TEST(FwEepromRetryTest, TickCountWrapDoesNotShortenTheRetry) {
  devlib::ResetLibraryStateForTest();
  for (const uint32_t msBeforeWrap : {0u, 1u, 1000u, 2999u, 3500u}) {
    SCOPED_TRACE(msBeforeWrap);
    const uint32_t start = msBeforeWrap == 0 ? 0u : 0u - msBeforeWrap;
    port::VirtualClock clock(start, kMs);
    const ScopedClock installed(&clock);
    Bytes out(4);
    EXPECT_FALSE(FwEeprom_ReadRetry(kEepromDevAddr, kEepromSubAddrLen, 0, 4, out.data()));
    const uint64_t ran = clock.ElapsedUs() / kMs;
    // The time before the wrap is not counted; a wrap later than 3000 ms is never reached.
    const uint64_t expected = msBeforeWrap < 3000 ? msBeforeWrap + 3000ull : 3000ull;
    EXPECT_GE(ran, expected);
    EXPECT_LE(ran, expected + 2);
  }
}

TEST(FwEepromRetryTest, OversizedTransfersFailAtOnce) {
  devlib::ResetLibraryStateForTest();
  port::VirtualClock clock(0, kMs);
  const ScopedClock installed(&clock);
  Bytes buffer(128);
  EXPECT_LT(FwEeprom_Write(kEepromDevAddr, 2, 0, kEepromMaxWriteBytes + 1, buffer.data()), 0);
  EXPECT_LT(FwEeprom_Write(kEepromDevAddr, 3, 0, 4, buffer.data()), 0);
  EXPECT_FALSE(FwEeprom_WriteRetry(kEepromDevAddr, 2, 0, kEepromMaxWriteBytes + 1, buffer.data()));
  EXPECT_FALSE(FwEeprom_ReadRetry(kEepromDevAddr, 2, 0, kEepromMaxReadBytes + 1, buffer.data()));
  EXPECT_LT(clock.ElapsedUs(), 10 * kMs);  // refused, not retried
}

// A write that reaches no device has not been stored anywhere.
TEST(FwEepromGangTest, WriteWithNoDeviceFails) {
  devlib::ResetLibraryStateForTest();
  const Bytes data = Pattern(4, 9);
  EXPECT_LT(FwEeprom_Write(kEepromDevAddr, kEepromSubAddrLen, 0, 4, data.data()), 0);
}

// Each device of a gang is written and read on its own: the primitives act on the device of the
// scope they run in, and a stuck part fails only its own transfers.
TEST_F(FwEepromTest, TransfersReachTheScopesDeviceAlone) {
  Attach({"hid", "hid,eeprom-stuck", "hid"});
  ReleaseWriteProtect();
  const Bytes prime = Pattern(4, 0x70);
  {
    // A stuck part takes this write and then never acknowledges again.
    const FwDeviceScope scope(1, nullptr);
    ASSERT_GE(FwEeprom_Write(kEepromDevAddr, kEepromSubAddrLen, 0, 4, prime.data()), 0);
  }
  Clock().Advance(20 * kMs);

  for (const int index : {2, 0, 1}) {
    const FwDeviceScope scope(index, nullptr);
    const Bytes data = Pattern(8, static_cast<uint8_t>(0x10 + index));
    const bool written =
        FwEeprom_Write(kEepromDevAddr, kEepromSubAddrLen, 0x40, 8, data.data()) >= 0;
    EXPECT_EQ(written, index != 1) << "device " << index;
    Clock().Advance(20 * kMs);
    Bytes back(8);
    if (written) {
      ASSERT_GE(FwEeprom_Read(kEepromDevAddr, kEepromSubAddrLen, 0x40, 8, back.data()), 0);
      EXPECT_EQ(back, data) << "device " << index;
    }
  }
  for (size_t i = 0; i < 3; ++i) {
    const Bytes expected = i == 1 ? Bytes(8, 0xFF) : Pattern(8, static_cast<uint8_t>(0x10 + i));
    EXPECT_EQ(Memory(Chip(i), 0x40, 8), expected) << "device " << i;
  }
}

TEST_F(FwEepromTest, SetActivePageWritesTheSelectorOfTwoPageLayoutsOnly) {
  AttachEeprom("hid");
  struct Case {
    uint8_t layout;
    uint8_t page;
    int selector;  // -1: refused
  };
  const Case cases[] = {
      {0, 1, 0x08}, {2, 1, 0x10}, {4, 1, 0x20}, {6, 1, 0x20}, {7, 1, 0x40},
      {0, 0, 0x00}, {7, 0, 0x00}, {1, 1, -1},   {3, 0, -1},   {5, 1, -1},
      {8, 0, -1},   {9, 1, -1},   {0, 2, -1},
  };
  const Bytes header = {0x26, 0x5A, 0x05, 0x00};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << int{c.layout} << " page " << int{c.page});
    std::copy(header.begin(), header.end(), Chip().eeprom().memory().begin());
    Clock().Advance(20 * kMs);
    const uint64_t before = Transfers();
    const bool ok = FwEeprom_SetActivePage(c.layout, c.page);
    if (c.selector < 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(Transfers(), before);
      EXPECT_EQ(Memory(Chip(), 0, 4), header);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(Memory(Chip(), 0, 4), (Bytes{0x26, static_cast<uint8_t>(c.selector), 0x05, 0x00}));
    }
  }
}

TEST_F(FwEepromTest, GetActivePageIsPage1ForAnyNonzeroSelector) {
  AttachEeprom("hid");
  for (const auto& [selector, page] :
       {std::pair<uint8_t, uint8_t>{0x00, 0}, {0x08, 1}, {0x40, 1}, {0x33, 1}, {0xFF, 1}}) {
    Chip().eeprom().memory()[1] = selector;
    uint8_t got = 0xEE;
    ASSERT_TRUE(FwEeprom_GetActivePage(&got));
    EXPECT_EQ(got, page) << "selector " << int{selector};
  }
}

TEST_F(FwEepromTest, ActivePageFailsWhenTheHeaderCannotBeRead) {
  AttachEeprom("hid,eeprom-stuck,timing=usb-fs");
  const Bytes data = Pattern(4, 1);
  ASSERT_TRUE(FwEeprom_WriteRetry(kEepromDevAddr, kEepromSubAddrLen, 0x100, 4, data.data()));
  uint8_t page = 0xEE;
  EXPECT_FALSE(FwEeprom_GetActivePage(&page));
  EXPECT_EQ(page, 0xEE);
  const Bytes header = Memory(Chip(), 0, 4);
  EXPECT_FALSE(FwEeprom_SetActivePage(0, 1));
  EXPECT_EQ(Memory(Chip(), 0, 4), header);
}

}  // namespace
