#include "emu/spi_flash.h"

#include <gtest/gtest.h>

#include <vector>

#include "emu/flash_catalog.h"

namespace emu {
namespace {

// Drives a flash the way the bridge's SPI master does, with device time kept here.
class FlashDriver {
 public:
  explicit FlashDriver(SpiFlash& flash) : flash_(flash) {}

  void Command(std::vector<uint8_t> bytes) {
    flash_.Write(bytes, now);
    flash_.Deselect(now);
  }
  void WithAddress(uint8_t opcode, uint32_t address, std::vector<uint8_t> data = {}) {
    std::vector<uint8_t> bytes = {opcode, static_cast<uint8_t>(address >> 16),
                                  static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    Command(bytes);
  }
  std::vector<uint8_t> Read(uint32_t address, size_t n) {
    const std::vector<uint8_t> cmd = {kFlashRead, static_cast<uint8_t>(address >> 16),
                                      static_cast<uint8_t>(address >> 8),
                                      static_cast<uint8_t>(address)};
    flash_.Write(cmd, now);
    std::vector<uint8_t> out(n);
    flash_.Read(out, now);
    flash_.Deselect(now);
    return out;
  }
  uint8_t Status() {
    flash_.Write(std::vector<uint8_t>{kFlashReadStatus}, now);
    uint8_t status = 0;
    flash_.Read({&status, 1}, now);
    flash_.Deselect(now);
    return status;
  }
  void WaitIdle() {
    while (Status() & kFlashStatusBusy)
      now += 100;
  }
  void Unprotect() {
    Command({kFlashWriteEnable});
    Command({kFlashWriteStatus, 0x00});
    WaitIdle();
  }
  void Program(uint32_t address, std::vector<uint8_t> data) {
    Command({kFlashWriteEnable});
    WithAddress(kFlashPageProgram, address, std::move(data));
    WaitIdle();
  }

  uint64_t now = 0;

 private:
  SpiFlash& flash_;
};

TEST(SpiFlash, PowersUpProtectedAndIgnoresWritesUntilUnprotected) {
  SpiFlash flash(0xEF3013, 512 * 1024, 256);
  FlashDriver spi(flash);
  EXPECT_EQ(spi.Status(), kFlashStatusBp);

  spi.Command({kFlashWriteEnable});
  spi.WithAddress(kFlashPageProgram, 0x100, {0x00});
  spi.WithAddress(kFlashSectorErase, 0x0);
  spi.Command({kFlashChipErase});
  // Not executed: no busy time, and the latch stays set.
  EXPECT_EQ(spi.Status(), kFlashStatusBp | kFlashStatusWel);
  EXPECT_EQ(flash.memory()[0x100], 0xFF);

  // The status write needs the latch.
  spi.Command({kFlashWriteDisable});
  spi.Command({kFlashWriteStatus, 0x00});
  EXPECT_EQ(spi.Status(), kFlashStatusBp);

  spi.Command({kFlashWriteEnable});
  spi.Command({kFlashWriteStatus, 0x00});
  EXPECT_EQ(spi.Status(), kFlashStatusBusy | kFlashStatusWel);
  spi.now += SpiFlash::kWriteStatusUs;
  EXPECT_EQ(spi.Status(), 0x00);
  spi.Program(0x100, {0x12});
  EXPECT_EQ(flash.memory()[0x100], 0x12);
}

TEST(SpiFlash, ProgramOnlyClearsBitsAndWrapsInItsPage) {
  SpiFlash flash(0xEF3013, 512 * 1024, 256);
  FlashDriver spi(flash);
  spi.Unprotect();
  spi.Program(0x2000, {0x0F});
  spi.Program(0x2000, {0xF5});
  EXPECT_EQ(flash.memory()[0x2000], 0x05);

  std::vector<uint8_t> data(32);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i);
  spi.Program(0x30F0, data);
  EXPECT_EQ(spi.Read(0x30F0, 16)[15], 15);
  EXPECT_EQ(spi.Read(0x3000, 16)[0], 16);  // wrapped to the page start
  EXPECT_EQ(flash.memory()[0x3100], 0xFF);

  // A part with 32-byte pages wraps at 32.
  SpiFlash small(0xC22210, 64 * 1024, 32);
  FlashDriver small_spi(small);
  small_spi.Unprotect();
  small_spi.Program(0x0010, data);
  EXPECT_EQ(small.memory()[0x0000], 16);
  EXPECT_EQ(small.memory()[0x0020], 0xFF);
}

TEST(SpiFlash, EraseSizesAndBusyTimes) {
  struct Case {
    uint8_t opcode;
    uint32_t address;
    uint32_t first;
    uint32_t size;
    uint64_t busy_us;
  };
  const uint32_t capacity = 512 * 1024;
  const Case cases[] = {
      {kFlashSectorErase, 0x12345, 0x12000, 4096, SpiFlash::kSectorEraseUs},
      {kFlashBlockErase, 0x12345, 0x10000, 65536, SpiFlash::kBlockEraseUs},
      {kFlashChipErase, 0, 0, capacity, SpiFlash::kChipEraseBaseUs + 512 * 500},
  };
  for (const Case& c : cases) {
    SpiFlash flash(0xEF3013, capacity, 256);
    std::fill(flash.memory().begin(), flash.memory().end(), 0x00);
    FlashDriver spi(flash);
    spi.Unprotect();
    spi.Command({kFlashWriteEnable});
    if (c.opcode == kFlashChipErase) {
      spi.Command({c.opcode});
    } else {
      spi.WithAddress(c.opcode, c.address);
    }
    const uint64_t start = spi.now;
    spi.now = start + c.busy_us - 1;
    EXPECT_EQ(spi.Status() & kFlashStatusBusy, kFlashStatusBusy) << int{c.opcode};
    EXPECT_EQ(spi.Read(0, 1)[0], 0xFF);  // a busy part ignores everything but its status
    spi.now = start + c.busy_us;
    EXPECT_EQ(spi.Status(), 0x00) << int{c.opcode};  // done, latch dropped
    const auto memory = flash.memory();
    if (c.first > 0) {
      EXPECT_EQ(memory[c.first - 1], 0x00) << int{c.opcode};
    }
    EXPECT_EQ(memory[c.first], 0xFF) << int{c.opcode};
    EXPECT_EQ(memory[c.first + c.size - 1], 0xFF) << int{c.opcode};
    if (c.first + c.size < capacity) {
      EXPECT_EQ(memory[c.first + c.size], 0x00) << int{c.opcode};
    }
  }
}

TEST(SpiFlash, ChipSelectHeldAcrossTransfersMakesOneCommand) {
  SpiFlash flash(0xEF3013, 512 * 1024, 256);
  FlashDriver spi(flash);
  spi.Unprotect();
  spi.Command({kFlashWriteEnable});
  const std::vector<uint8_t> head = {kFlashPageProgram, 0x00, 0x01, 0x00};
  flash.Write(head, spi.now);
  std::vector<uint8_t> piece(32, 0xA5);
  for (int i = 0; i < 8; ++i) {
    flash.Write(piece, spi.now);
  }
  EXPECT_EQ(flash.memory()[0x100], 0xFF);  // nothing happens before chip select goes high
  flash.Deselect(spi.now);
  spi.WaitIdle();
  EXPECT_EQ(flash.memory()[0x100], 0xA5);
  EXPECT_EQ(flash.memory()[0x1FF], 0xA5);

  // A split read: command, then pieces of data.
  flash.Write(std::vector<uint8_t>{kFlashRead, 0x00, 0x01, 0xFE}, spi.now);
  std::vector<uint8_t> first(2);
  std::vector<uint8_t> second(2);
  flash.Read(first, spi.now);
  flash.Read(second, spi.now);
  flash.Deselect(spi.now);
  EXPECT_EQ(first, (std::vector<uint8_t>{0xA5, 0xA5}));
  EXPECT_EQ(second, (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST(SpiFlash, ReadsItsJedecIdAndCatalogueCapacities) {
  SpiFlash flash(0xC22016, 4096 * 1024, 256);
  flash.Write(std::vector<uint8_t>{kFlashReadId}, 0);
  std::vector<uint8_t> id(3);
  flash.Read(id, 0);
  flash.Deselect(0);
  EXPECT_EQ(id, (std::vector<uint8_t>{0xC2, 0x20, 0x16}));

  ASSERT_EQ(FlashCatalog().size(), 12u);
  EXPECT_EQ(FindFlashPart(0xEF3013)->capacity, 512u * 1024);
  EXPECT_EQ(FindFlashPart(0xC22210)->page_size, 32u);
  EXPECT_EQ(FindFlashPartByName("winbond 20x80")->jedec_id, 0xEF3014u);
  EXPECT_EQ(FindFlashPartByName("MX25L1006E-1Mbit")->capacity, 128u * 1024);
  EXPECT_EQ(FindFlashPartByName("25vq20")->jedec_id, 0x5E6012u);
  EXPECT_EQ(FindFlashPartByName("20X"), nullptr);
}

}  // namespace
}  // namespace emu
