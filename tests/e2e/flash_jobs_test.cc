// `pelirow slot-download` and `pelirow two-image` run as programs: the SPI flash images they
// leave behind, byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "devlib/base/chip.h"
#include "e2e/job_fixture.h"

namespace e2e {
namespace {

constexpr size_t kSector = 4096;

class FlashJobsTest : public JobTest {};

// Erases the sectors [address, address + size) enters, as a write through them does.
void EraseSectors(Bytes& flash, size_t address, size_t size) {
  const size_t first = address / kSector * kSector;
  const size_t end = (address + size + kSector - 1) / kSector * kSector;
  std::fill(flash.begin() + static_cast<ptrdiff_t>(first),
            flash.begin() + static_cast<ptrdiff_t>(end), 0xFF);
}

void PutLe24(Bytes& bytes, size_t at, size_t value) {
  Put(bytes, at, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)});
}

TEST_F(FlashJobsTest, SlotDownloadWritesTheSlotAndRecordsItInSlotZero) {
  const struct {
    int slot;
    int config;
    size_t slot_bytes;
    size_t size;
  } cases[] = {
      {3, 0x08, 0x1000, 3000},  // small slots; the rest of the slot's sector is erased
      {2, 0x00, 0x10000, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot));
    SetFlash(Pattern(kFlashBytes, 1));
    const Bytes image = Firmware(c.size, 2);
    const ProcessResult run =
        Run("hid,boot=flash",
            {"slot-download", Write("fw.bin", image), "--slot", std::to_string(c.slot), "--config",
             std::to_string(c.config), "--config2", "0x5a"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).back(), "PASS");

    const Bytes header = {0x26, uint8_t(c.slot), uint8_t(c.config), 0x5A};
    Bytes expected = Pattern(kFlashBytes, 1);
    Put(expected, 7, header);
    // The file without its checksum, then the four zero bytes behind it in the image buffer.
    Bytes content(image.begin() + 4, image.end());
    content.insert(content.end(), 4, 0x00);
    Put(content, 7, header);
    const size_t address = c.slot * c.slot_bytes;
    EraseSectors(expected, address, content.size());
    Put(expected, address, content);
    EXPECT_EQ(Difference(Flash(), expected), "");
  }
}

// The device block generations 5 and 6 expect between the header and image 0.
Bytes DeviceBlock() {
  Bytes block(0xFF0, 0x00);
  char vid[5];
  std::snprintf(vid, sizeof vid, "%04X", kMakerVid);
  const Bytes ascii(vid, vid + 4);
  Put(block, 0x020 - 0x10, ascii);
  Put(block, 0x024 - 0x10, {0xAA, 0xBB, 0xCC, 0x00});
  Put(block, 0xC20 - 0x10, ascii);
  return block;
}

TEST_F(FlashJobsTest, TwoImageWritesTheCombinedImage) {
  const Bytes file0 = Firmware(0x2004, 3);
  const Bytes file1 = Firmware(0x104, 4);
  const Bytes vid_header = {
      uint8_t(kMakerVid), uint8_t(kMakerVid >> 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes custom = {0xA5, 0x5A, 0, 0, 0, 0, 0, 0, 0xB6, 0x6B, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    const char* device;
    bool with_file1;
    std::vector<std::string> options;
    Bytes header;  // as the request gives it
    bool whole_chip;
  } cases[] = {
      {"generation 1, one file", "hid,boot=flash", false, {}, vid_header, false},
      {"generation 1, two files", "hid,boot=flash", true, {}, vid_header, false},
      {"generation 5: a device block", "hid,gen=5,boot=flash", false, {}, vid_header, false},
      {"own header, chip erase",
       "hid,boot=flash",
       true,
       {"--header", "a55a000000000000b66b000000000000", "--erase-chip"},
       custom,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetFlash(Pattern(kFlashBytes, 1));
    std::vector<std::string> args = {"two-image", Write("f0.bin", file0)};
    if (c.with_file1) args.push_back(Write("f1.bin", file1));
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProcessResult run = Run(c.device, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).back(), "PASS");

    const Bytes block =
        std::string(c.device).find("gen=5") != std::string::npos ? DeviceBlock() : Bytes();
    const size_t h = 16 + block.size();
    const size_t size0 = file0.size() - 4;
    const size_t size1 = c.with_file1 ? file1.size() - 4 : 0;
    Bytes combined = c.header;
    PutLe24(combined, 2, h);
    PutLe24(combined, 5, size0);
    if (c.with_file1) {
      PutLe24(combined, 10, h + size0);
      PutLe24(combined, 13, size1);
    }
    combined.insert(combined.end(), block.begin(), block.end());
    combined.insert(combined.end(), file0.begin() + 4, file0.end());
    if (c.with_file1) combined.insert(combined.end(), file1.begin() + 4, file1.end());

    Bytes expected = Pattern(kFlashBytes, 1);
    if (c.whole_chip) {
      std::fill(expected.begin(), expected.end(), 0xFF);
    } else {
      EraseSectors(expected, 0, combined.size());
    }
    Put(expected, 0, combined);
    EXPECT_EQ(Difference(Flash(), expected), "");
  }
}

// A page download on flash has two moments in which a power cut leaves no valid page, and they
// are kept as short as the format allows: from the erase of a sector shared with the old page
// (layout 0 keeps both pages in the sector at 0x5000) until its old bytes are programmed back,
// which comes first; and from the erase of the header's sector until the new header is
// programmed, which is the job's last write, after everything it names has been read back.
TEST_F(FlashJobsTest, PageDownloadKeepsItsWindowsShort) {
  Bytes flash = Pattern(kFlashBytes, 3);
  Put(flash, 0, {0x26, 0x50, 0x01, 0x00});  // the old image on Page_0 fills its page
  SetFlash(flash);
  const ProcessResult run =
      Run("hid,boot=flash", {"--trace", Path("trace.txt"), "download", "--page",
                             Write("fw.bin", Firmware(2048, 4)), "--layout", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<FlashCommand> commands = FlashCommands(Text("trace.txt"));
  const auto is = [](uint8_t opcode, uint32_t address) {
    return [=](const FlashCommand& c) { return c.opcode == opcode && c.address == address; };
  };
  const auto shared = std::find_if(commands.begin(), commands.end(), is(0x20, 0x5000));
  ASSERT_NE(shared, commands.end());
  std::vector<uint32_t> kept;
  std::vector<uint8_t> between;
  for (auto c = shared + 1; c != commands.end() && !(c->opcode == 0x02 && c->address >= 0x5800);
       ++c) {
    if (c->opcode == 0x02) kept.push_back(c->address);
    if (c->opcode != 0x02 && c->opcode != 0x04 && c->opcode != 0x05 && c->opcode != 0x06)
      between.push_back(c->opcode);
  }
  EXPECT_EQ(kept, (std::vector<uint32_t>{0x5000, 0x5100, 0x5200, 0x5300, 0x5400, 0x5500, 0x5600,
                                         0x5700}));
  EXPECT_THAT(between, ::testing::IsEmpty()) << "only latch and status steps between";

  const auto header = std::find_if(commands.begin(), commands.end(), is(0x20, 0x0000));
  ASSERT_NE(header, commands.end());
  const auto last_read = std::find_if(commands.rbegin(), commands.rend(),
                                      [](const FlashCommand& c) { return c.opcode == 0x03; });
  ASSERT_NE(last_read, commands.rend()) << "nothing was read back";
  EXPECT_LT(last_read.base() - commands.begin(), header - commands.begin());
  std::vector<uint8_t> after;  // status reads left out
  for (auto c = header + 1; c != commands.end(); ++c)
    if (c->opcode != 0x05) after.push_back(c->opcode);
  // Latch off after the erase, latch on, the header; then only the protection is set again.
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 3),
            (std::vector<uint8_t>{0x04, 0x06, 0x02}));
  EXPECT_EQ(std::count(after.begin(), after.end(), 0x02), 1);
  EXPECT_EQ(std::count(after.begin(), after.end(), 0x20), 0);
  EXPECT_EQ(Flash()[1], 0x58);
}

}  // namespace
}  // namespace e2e
