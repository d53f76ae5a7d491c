/*
 * Exercises the flash erase, program, protection and active-page calls on an emulated chip, and
 * compares both the chip's memory and the progress messages with exact expectations. Each test
 * attaches its own emulated device, presets the memory directly through a span, makes the call and
 * reads the memory back. Progress reaches the recording window through the global job state, so
 * the fixture resets that state and the global progress switch before and after every test.
 */
#include "fwjob/fw_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devlib/storage/sflash.h"
#include "emulated_bridges.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "support/bytes.h"
#include "support/recording_window.h"

using namespace fwjob;

namespace {

using testing_support::Bytes;
using testing_support::PostedMessage;

constexpr uint32_t kSector = 4096;
constexpr uint32_t kCapacity = 512 * 1024;  // the default emulated part, 256-byte pages

using testing_support::Pattern;

PostedMessage Progress(uint16_t code, intptr_t value) {
  return {WM_FW_PROGRESS, code, value};
}

class FwFlashTest : public fwjob_test::EmulatedBridgesTest {
 protected:
  // The window is registered after the reset so that the reset cannot undo it. Members are built
  // before this body runs, so the address is already valid.
  FwFlashTest() {
    ResetFwJobStateForTest();
    g_fwJobState.notifyWnd = &window;
    progressEnabled = true;
  }
  ~FwFlashTest() override {
    ResetFwJobStateForTest();
    progressEnabled = true;
  }

  void AttachFlash(const std::string& extra = "") { Attach({"hid,boot=flash" + extra}); }

  // A direct view of the chip's memory: tests can set bits through it that a real program
  // operation could only clear.
  std::span<uint8_t> Flash() { return Chip().flash().memory(); }
  Bytes FlashBytes(uint32_t address, size_t count) {
    return Bytes(Flash().begin() + address, Flash().begin() + address + count);
  }
  uint8_t Status() { return Chip().flash().Status(Clock().ElapsedUs()); }

  testing_support::RecordingWindow window;
};

// The first differing offset of two equal-sized images, or -1.
long FirstDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  // The three-iterator form reads as many bytes of b as a holds, so b must not be shorter.
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin());
  return ia == a.end() ? -1 : static_cast<long>(ia - a.begin());
}

// Exactly the sectors the range enters are erased, wherever it starts; pieces that start
// mid-page must not wrap inside their page.
TEST_F(FwFlashTest, EraseWriteErasesTheSectorsTheRangeEntersAndProgramsIt) {
  AttachFlash();
  struct Case {
    uint32_t address;
    uint32_t count;
  };
  // 0x5000 + 0x1001 ends one byte into a second sector; 0x5FF0 + 0x20 straddles a sector boundary;
  // 0x50F0 starts 16 bytes before a page end; 0x7FFFF is the last byte of the part.
  for (const Case c : {Case{0x5000, 0x1001}, Case{0x5FF0, 0x20}, Case{0x50F0, 0x300},
                       Case{0x0000, 4}, Case{0x7FFFF, 1}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " + " << c.count);
    // Zeros make both faults visible: a sector erased needlessly turns 0xFF, and one left unerased
    // cannot take the pattern.
    std::fill(Flash().begin(), Flash().end(), 0x00);
    window.Clear();
    const Bytes data = Pattern(c.count, static_cast<uint8_t>(c.address >> 4));

    ASSERT_TRUE(FwFlash_EraseWrite(c.address, c.count, data.data()));

    Bytes expected(kCapacity, 0x00);
    // Rounds down to the sector start: 0x5FF0 gives 0x5000, and the end at 0x6010 brings in sector
    // 0x6000 as well.
    for (uint32_t s = c.address & ~(kSector - 1); s < c.address + c.count; s += kSector)
      std::fill_n(expected.begin() + s, kSector, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + c.address);
    // Comparing through an offset keeps a failure readable; a plain comparison would print half a
    // megabyte.
    EXPECT_EQ(FirstDifference(Flash(), expected), -1);
    // Here position 0 precedes the range and no piece is reported, unlike FwFlash_Program, which
    // posts the range first.
    EXPECT_EQ(window.Messages(),
              (std::vector{Progress(PROG_DOWNLOAD_POS, 0), Progress(PROG_RANGE, c.count)}));
  }

  window.Clear();
  progressEnabled = false;
  const Bytes block = Pattern(256, 7);
  ASSERT_TRUE(FwFlash_EraseWrite(0x1000, 256, block.data()));
  EXPECT_EQ(FlashBytes(0x1000, 256), block);
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(FwFlashTest, ProgramWritesWithoutErasingAndPostsEveryPiece) {
  AttachFlash();
  // FwFlash_Program does not lift protection itself, as the protection test below shows.
  FwFlash_Unprotect();
  std::fill(Flash().begin(), Flash().end(), 0xFF);
  Flash()[0x5400] = 0x00;  // same sector, outside the range: an erase would lose it

  const Bytes image = Pattern(600, 3);
  ASSERT_TRUE(FwFlash_Program(0x5000, 600, image.data()));
  EXPECT_EQ(FlashBytes(0x5000, 600), image);
  EXPECT_EQ(Flash()[0x5400], 0x00);
  // 600 bytes go out as 256 + 256 + 88, with a position after each piece.
  EXPECT_EQ(window.Messages(),
            (std::vector{Progress(PROG_RANGE, 600), Progress(PROG_DOWNLOAD_POS, 0),
                         Progress(PROG_DOWNLOAD_POS, 256), Progress(PROG_DOWNLOAD_POS, 512),
                         Progress(PROG_DOWNLOAD_POS, 600)}));

  // A piece that starts mid-page stops at the page end instead of wrapping inside the page.
  window.Clear();
  const Bytes across = Pattern(0x20, 0x90);
  ASSERT_TRUE(FwFlash_Program(0x60F0, 0x20, across.data()));
  EXPECT_EQ(FlashBytes(0x60F0, 0x20), across);
  // Only 0x10 bytes fit before the page ends at 0x6100; a wrapped remainder would land here, at
  // 0x6000.
  EXPECT_EQ(FlashBytes(0x6000, 0x10), Bytes(0x10, 0xFF));
  EXPECT_EQ(window.Messages(),
            (std::vector{Progress(PROG_RANGE, 0x20), Progress(PROG_DOWNLOAD_POS, 0),
                         Progress(PROG_DOWNLOAD_POS, 0x10), Progress(PROG_DOWNLOAD_POS, 0x20)}));
}

TEST_F(FwFlashTest, ProgramOfNothingOnlyIdentifiesThePart) {
  AttachFlash();
  devlib::SFlashInfo info;
  uint64_t before = Transfers();
  // Measures what identifying the part costs, as the baseline for the empty program below.
  ASSERT_TRUE(devlib::ovVidHidCls_SPI_Flash_GetInfo(0, &info));
  const uint64_t identification = Transfers() - before;

  before = Transfers();
  EXPECT_TRUE(FwFlash_Program(0x5000, 0, nullptr));
  EXPECT_EQ(Transfers() - before, identification);
  EXPECT_EQ(window.Messages(),
            (std::vector{Progress(PROG_RANGE, 0), Progress(PROG_DOWNLOAD_POS, 0)}));
}

// The part wraps addresses, so a range past its end would land on the boot header.
TEST_F(FwFlashTest, RangesPastTheEndOfThePartAreRefusedUntouched) {
  AttachFlash();
  std::fill(Flash().begin(), Flash().end(), 0x00);
  const Bytes data = Pattern(32, 1);
  // Half of this range fits; the other 16 bytes would wrap to address 0.
  EXPECT_FALSE(FwFlash_Program(kCapacity - 16, 32, data.data()));
  EXPECT_FALSE(FwFlash_EraseWrite(kCapacity - 16, 32, data.data()));
  // Even an empty range is refused when it starts at the capacity.
  EXPECT_FALSE(FwFlash_EraseWrite(kCapacity, 0, data.data()));
  EXPECT_TRUE(std::all_of(Flash().begin(), Flash().end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(FwFlashTest, UnknownPartFailsBeforeAnyProgress) {
  AttachFlash(",flash=123456,timing=usb-fs");
  const Bytes data = Pattern(16, 1);
  EXPECT_FALSE(FwFlash_Program(0x5000, 16, data.data()));
  EXPECT_FALSE(FwFlash_EraseWrite(0x5000, 16, data.data()));
  EXPECT_TRUE(window.Messages().empty());
}

TEST_F(FwFlashTest, ProtectAndUnprotectSetAndLiftBlockProtection) {
  AttachFlash(",timing=usb-fs");  // the refused program waits out its status poll
  FwFlash_Unprotect();
  EXPECT_EQ(Status() & 0x0F, 0x00);  // unprotected, latch dropped
  std::fill(Flash().begin(), Flash().end(), 0xFF);

  FwFlash_Protect();
  // In the usual SPI flash status layout, bits 2 and 3 are block protection, bit 1 the write latch
  // and bit 0 busy, so 0x0C means protected and idle.
  EXPECT_EQ(Status() & 0x0F, 0x0C);
  const Bytes data = Pattern(16, 5);
  FwFlash_Program(0x5000, 16, data.data());
  EXPECT_EQ(FlashBytes(0x5000, 16), Bytes(16, 0xFF));  // the part ignored the program

  FwFlash_Unprotect();
  ASSERT_TRUE(FwFlash_Program(0x5000, 16, data.data()));
  EXPECT_EQ(FlashBytes(0x5000, 16), data);
}

TEST_F(FwFlashTest, SetActivePagePointsTheHeaderAtTheLayoutsImage) {
  AttachFlash();
  struct Case {
    uint8_t layout;
    uint8_t page;
    int selector;  // -1: refused
  };
  // Page 0 gives 0x50 for both accepted layouts tried, while page 1 depends on the layout. Layouts
  // 1, 3, 5, 8 and 9 are refused, as is page 2.
  const Case cases[] = {
      {0, 1, 0x58}, {2, 1, 0x60}, {4, 1, 0x70}, {6, 1, 0x70}, {7, 1, 0x90},
      {0, 0, 0x50}, {7, 0, 0x50}, {1, 1, -1},   {3, 0, -1},   {5, 1, -1},
      {8, 1, -1},   {9, 1, -1},   {0, 2, -1},
  };
  const Bytes header = {0x26, 0x5A, 0x05, 0x00};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << int{c.layout} << " page " << int{c.page});
    std::fill_n(Flash().begin(), kSector, 0x00);
    std::copy(header.begin(), header.end(), Flash().begin());
    const uint64_t before = Transfers();
    const bool ok = FwFlash_SetActivePage(c.layout, c.page);
    if (c.selector < 0) {
      EXPECT_FALSE(ok);
      // A refusal must come before any traffic to the device, not merely before the erase.
      EXPECT_EQ(Transfers(), before);
      EXPECT_EQ(FlashBytes(0, 4), header);
    } else {
      EXPECT_TRUE(ok);
      // Only byte 1, the selector, changes; the other three header bytes must survive the sector
      // erase.
      EXPECT_EQ(FlashBytes(0, 4), (Bytes{0x26, static_cast<uint8_t>(c.selector), 0x05, 0x00}));
      EXPECT_EQ(FlashBytes(4, kSector - 4), Bytes(kSector - 4, 0xFF));  // its sector erased
    }
  }
}

TEST_F(FwFlashTest, GetActivePageIsPage1ForAnySelectorButThePage0Image) {
  AttachFlash();
  for (const auto& [selector, page] :
       {std::pair<uint8_t, uint8_t>{0x50, 0}, {0x58, 1}, {0x90, 1}, {0x00, 1}, {0xFF, 1}}) {
    Flash()[1] = selector;
    // Neither 0 nor 1, so a call that succeeds without storing a page is caught.
    uint8_t got = 0xEE;
    ASSERT_TRUE(FwFlash_GetActivePage(&got));
    EXPECT_EQ(got, page) << "selector " << int{selector};
  }
}

}  // namespace
