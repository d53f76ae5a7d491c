// The four boot download workers on a clean device: what they post, and the memory they leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "boot_download_fixture.h"
#include "fwjob/boot_memory.h"
#include "fwjob/eeprom_layout.h"
#include "fwjob/flash_layout.h"

using namespace fwjob;

namespace fwjob_test {
namespace {

constexpr uint32_t kSector = 4096;
constexpr uint32_t kImageBytes = 100;  // three full pieces and a remainder of 4

// code(32), code(64), ... for every full 32-byte piece of total bytes.
Posts PiecePosts(uint16_t code, uint32_t total) {
  Posts posts;
  for (uint32_t done = 32; done <= total; done += 32)
    posts.push_back(Post(code, done));
  return posts;
}

Posts Join(std::initializer_list<Posts> parts) {
  Posts all;
  for (const Posts& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

void Erase(Bytes& memory, uint32_t address) {
  std::fill_n(memory.begin() + (address & ~(kSector - 1)), kSector, 0xFF);
}
void Put(Bytes& memory, uint32_t address, std::span<const uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), memory.begin() + address);
}

// The elapsed time is the device's; it is checked against the clock, then left out of the
// sequence comparison.
Posts WithoutElapsed(Posts posts, uint64_t ms) {
  EXPECT_FALSE(posts.empty());
  if (!posts.empty() && posts.back().wparam == PROG_ELAPSED) {
    EXPECT_GT(posts.back().lparam, 0);
    EXPECT_LE(static_cast<uint64_t>(posts.back().lparam), ms);
    posts.back().lparam = -1;
  }
  return posts;
}

struct SequenceCase {
  const char* name;
  const char* device;
  FwWorkerFn worker;
  uint8_t layout;
  Bytes oldHeader;  // written at 0x0000 of the boot memory first
  Posts expected;
};

class WorkerSequenceTest : public BootDownloadTest,
                           public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(WorkerSequenceTest, PostsItsWholeSequence) {
  const SequenceCase& c = GetParam();
  Attach({c.device});
  ReleaseWriteProtect();
  const bool flash = std::string(c.device).find("flash") != std::string::npos;
  std::copy(c.oldHeader.begin(), c.oldHeader.end(), flash ? Flash().begin() : Eeprom().begin());
  Load(FirmwareImage(kImageBytes, 3), c.layout, 0x01);

  const uint64_t start = Clock().ElapsedUs();
  const Posts posts = Run(c.worker);
  EXPECT_EQ(WithoutElapsed(posts, (Clock().ElapsedUs() - start) / 1000 + 1), c.expected);
}

const Posts kEepromValidate = Join({{Post(PROG_VALIDATE_POS, 0)},
                                    PiecePosts(PROG_VALIDATE_POS, kImageBytes),
                                    {Post(PROG_VALIDATE_POS, kImageBytes)}});
const Posts kEepromWrite = Join({{Post(PROG_DOWNLOAD_POS, 0)},
                                 PiecePosts(PROG_DOWNLOAD_POS, kImageBytes),
                                 {Post(PROG_DOWNLOAD_POS, kImageBytes)}});
const Posts kVerdict = {Post(PROG_DOWNLOAD_OK, 0), Post(PROG_ELAPSED, -1)};
// FwFlash_EraseWrite posts these for the image, not for the ConfigBlock or the header: the byte
// count at the end is the image's.
const Posts kFlashImage = {Post(PROG_DOWNLOAD_POS, 0), Post(PROG_RANGE, kImageBytes)};

Posts FlashSectorErases() {
  Posts posts = {Post(PROG_RANGE, 0xFFFF), Post(PROG_DOWNLOAD_POS, 0)};
  for (uint32_t s = 0; s < 16; ++s)
    posts.push_back(Post(PROG_DOWNLOAD_POS, s * kSector));
  return posts;
}

INSTANTIATE_TEST_SUITE_P(
    Workers, WorkerSequenceTest,
    ::testing::Values(
        SequenceCase{"BootEeprom",
                     "hid,eeprom=4k",
                     &BootDownloadEepromWorker,
                     1,
                     {},
                     Join({{Post(PROG_RANGE, 4096), Post(PROG_DOWNLOAD_POS, 0)},
                           PiecePosts(PROG_DOWNLOAD_POS, 4096),
                           {Post(PROG_DOWNLOAD_POS, kImageBytes), Post(PROG_DOWNLOAD_PHASE, 0),
                            Post(PROG_RANGE, kImageBytes)},
                           kEepromWrite,
                           {Post(PROG_VALIDATE_PHASE, 0)},
                           kEepromValidate,
                           kVerdict})},
        SequenceCase{"PageEeprom",
                     "hid,eeprom=4k",
                     &PageDownloadEepromWorker,
                     0,
                     // Page_0 active: Page_1 is written.
                     {0x26, 0x00, 0x01, 0x00},
                     Join({{Post(PROG_DOWNLOAD_PHASE, 1)},
                           kEepromWrite,
                           {Post(PROG_VALIDATE_PHASE, 1)},
                           kEepromValidate,
                           kVerdict})},
        SequenceCase{"BootFlash",
                     "hid,boot=flash",
                     &BootDownloadFlashWorker,
                     1,
                     {},
                     Join({FlashSectorErases(),
                           {Post(PROG_DOWNLOAD_PHASE, 0), Post(PROG_RANGE, kImageBytes),
                            Post(PROG_DOWNLOAD_POS, 0)},
                           kFlashImage,
                           {Post(PROG_VALIDATE_PHASE, 0)},
                           kVerdict})},
        SequenceCase{"PageFlash",
                     "hid,boot=flash",
                     &PageDownloadFlashWorker,
                     2,
                     {0x26, 0x50, 0x01, 0x00},
                     Join({{Post(PROG_DOWNLOAD_PHASE, 1)},
                           kFlashImage,
                           {Post(PROG_VALIDATE_PHASE, 1)},
                           kVerdict})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BootFlagsTest, FlagByteByLayoutAndSetting) {
  for (uint8_t layout = 0; layout <= 8; ++layout) {
    SCOPED_TRACE(static_cast<int>(layout));
    const bool inverts = layout == 5 || layout == 7 || layout == 8;
    EXPECT_EQ(Fw_EepromFlagByte(layout, 0x07), 0x05);
    EXPECT_EQ(Fw_EepromFlagByte(layout, 0x05), inverts ? 0x07 : 0x05);
    EXPECT_EQ(Fw_EepromFlagByte(layout, 0xF8), inverts ? 0x02 : 0x00);  // other bits never pass
  }
  EXPECT_EQ(Fw_FlashFlagByte(0x07), 0x05);
  EXPECT_EQ(Fw_FlashFlagByte(0x05), 0x05);
  EXPECT_EQ(Fw_FlashFlagByte(0xFA), 0x00);
}

// The erasing EEPROM download fills the layout's capacity and no further, writes the image and
// ends with the header. (The job around it drives the write protection.)
TEST_F(BootDownloadTest, BootEepromLeavesFillImageAndHeader) {
  struct Case {
    uint8_t layout;
    uint8_t setting;
    size_t size;
    uint8_t flags;
  };
  for (const Case c : {Case{1, 0x01, 64, 0x01}, Case{8, 0x05, 20480, 0x07}, Case{2, 0x07, 33, 0x05},
                       Case{5, 0x07, 4000, 0x05}}) {
    SCOPED_TRACE(testing::Message() << "layout " << int{c.layout} << " size " << c.size);
    Attach({"hid,timing=usb-fs"});  // few polls per write cycle: the fills are long
    std::fill(Eeprom().begin(), Eeprom().end(), 0x5A);
    const Bytes image = FirmwareImage(c.size, c.layout);
    Load(image, c.layout, c.setting);
    ReleaseWriteProtect();

    const Posts posts = Run(&BootDownloadEepromWorker);
    ASSERT_TRUE(HasCode(posts, PROG_DOWNLOAD_OK));

    Bytes expected(Eeprom().size(), 0x5A);
    std::fill_n(expected.begin(), kEepromLayouts[c.layout].capacity, 0xFF);
    Put(expected, 0, image);
    Put(expected, 0, Bytes{0x26, 0x00, c.flags, 0x00});
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Eeprom().begin()));
  }
}

// Page_1 and back: each run writes the inactive page, leaves the active one untouched and
// switches the header only at the end.
TEST_F(BootDownloadTest, PageEepromAlternatesPages) {
  Attach({"hid,eeprom=4k"});
  ReleaseWriteProtect();
  const Bytes first = FirmwareImage(300, 1);
  const Bytes second = FirmwareImage(2048, 2);
  Bytes memory(Eeprom().begin(), Eeprom().end());
  std::copy_n(Bytes{0x26, 0x00, 0x05, 0x00}.begin(), 4, Eeprom().begin());
  Put(memory, 0, Bytes{0x26, 0x00, 0x05, 0x00});

  Load(first, 0, 0x05);
  ASSERT_TRUE(HasCode(Run(&PageDownloadEepromWorker), PROG_DOWNLOAD_OK));
  Put(memory, 0x0800, Bytes{0x26, 0x00, 0x05, 0x00});  // the header read replaced the checksum
  Put(memory, 0x0804, std::span(first).subspan(4));
  Put(memory, 0, Bytes{0x26, 0x08, 0x05, 0x00});
  EXPECT_EQ(Bytes(Eeprom().begin(), Eeprom().end()), memory);

  Load(second, 0, 0x05);
  const Posts posts = Run(&PageDownloadEepromWorker);
  EXPECT_EQ(posts.front(), Post(PROG_DOWNLOAD_PHASE, 0));
  ASSERT_TRUE(HasCode(posts, PROG_DOWNLOAD_OK));
  Put(memory, 4, std::span(second).subspan(4));
  Put(memory, 0, Bytes{0x26, 0x00, 0x05, 0x00});
  EXPECT_EQ(Bytes(Eeprom().begin(), Eeprom().end()), memory);
}

// A single-page layout keeps no signature while it rewrites, and writes the header at the end.
TEST_F(BootDownloadTest, PageEepromSinglePageRewritesPage0) {
  Attach({"hid,eeprom=4k"});
  ReleaseWriteProtect();
  std::copy_n(Bytes{0x26, 0x00, 0x01, 0x00}.begin(), 4, Eeprom().begin());
  const Bytes image = FirmwareImage(96, 9);
  Load(image, 1, 0x01);
  const Posts posts = Run(&PageDownloadEepromWorker);
  EXPECT_EQ(posts.front(), Post(PROG_DOWNLOAD_PHASE, 0));
  ASSERT_TRUE(HasCode(posts, PROG_DOWNLOAD_OK));
  Bytes expected = image;
  Put(expected, 0, Bytes{0x26, 0x00, 0x01, 0x00});
  EXPECT_EQ(Slice(Eeprom(), 0, 96), expected);
}

// A write-protected part acknowledges and stores nothing: even when the inactive page already
// holds the image, the header that is not stored must not be reported as a success.
TEST_F(BootDownloadTest, PageEepromReportsAHeaderThePartDidNotStore) {
  Attach({"hid,eeprom=4k"});  // write protection left on
  const Bytes image = FirmwareImage(200, 4);
  const Bytes header = {0x26, 0x00, 0x01, 0x00};
  std::copy(header.begin(), header.end(), Eeprom().begin());
  std::copy(header.begin(), header.end(), Eeprom().begin() + 0x0800);
  std::copy(image.begin() + 4, image.end(), Eeprom().begin() + 0x0804);
  Load(image, 0, 0x01);

  const Posts posts = Run(&PageDownloadEepromWorker);
  EXPECT_TRUE(HasCode(posts, PROG_DOWNLOAD_FAIL));
  EXPECT_FALSE(HasCode(posts, PROG_DOWNLOAD_OK));
  EXPECT_EQ(Slice(Eeprom(), 0, 4), header);
}

// The erasing flash download: sixteen sectors erased, image, ConfigBlock, the page's erased
// sector and the header; nothing else changes.
TEST_F(BootDownloadTest, BootFlashLeavesHeaderConfigBlockAndImage) {
  Attach({"hid,boot=flash"});
  std::fill(Flash().begin(), Flash().end(), 0x00);  // nothing programs over this unerased
  const Bytes image = FirmwareImage(0x1234, 5);
  Load(image, 1, 0x07);

  ASSERT_TRUE(HasCode(Run(&BootDownloadFlashWorker), PROG_DOWNLOAD_OK));
  Bytes expected(Flash().size(), 0x00);
  for (uint32_t s = 0; s < 0x10000; s += kSector)
    Erase(expected, s);
  Put(expected, 0x5000, image);
  Put(expected, 0x1000, std::span(image).subspan(0x54, 256));
  Put(expected, 0x0000, Bytes{0x26, 0x50, 0x05, 0x00});
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Flash().begin()));
  EXPECT_NE(Chip().flash().Status(Clock().ElapsedUs()) & emu::kFlashStatusBp, 0);
  EXPECT_TRUE(progressEnabled);
}

// Page-alternating flash downloads flip the active page and back. With layout 0 both pages sit
// in the sector at 0x5000: writing one page must leave every byte of the other as it was.
TEST_F(BootDownloadTest, PageFlashAlternatesAndKeepsTheOtherPage) {
  for (const uint8_t layout : {0, 2, 7}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const EepromLayout& l = kEepromLayouts[layout];
    Attach({"hid,boot=flash"});
    std::fill(Flash().begin(), Flash().end(), 0xFF);
    // Page_0 active with an image that fills its page.
    const Bytes old = FirmwareImage(l.largestImage, 0x40);
    std::copy(old.begin(), old.end(), Flash().begin() + 0x5000);
    std::copy_n(Bytes{0x26, 0x50, 0x01, 0x00}.begin(), 4, Flash().begin());
    Bytes memory(Flash().begin(), Flash().end());

    const Bytes first = FirmwareImage(l.largestImage, 0x41);
    Load(first, layout, 0x01);
    ASSERT_TRUE(HasCode(Run(&PageDownloadFlashWorker), PROG_DOWNLOAD_OK));
    const uint32_t page1 = 0x5000 + l.page1Offset;
    Bytes written = first;
    Put(written, 0, Bytes{0x26, 0x00, 0x01, 0x00});  // header read back, byte 1 less 0x50
    Erase(memory, 0x2000);
    Put(memory, 0x2000, std::span(first).subspan(0x54, 256));
    Erase(memory, 0x4000);
    for (uint32_t s = page1; s < page1 + first.size(); s += kSector)
      if (s % kSector == 0) Erase(memory, s);
    Put(memory, page1, written);
    Erase(memory, 0);
    Put(memory, 0, Bytes{0x26, static_cast<uint8_t>(page1 >> 8), 0x01, 0x00});
    EXPECT_EQ(Slice(Flash(), 0x5000, l.page1Offset), Slice(memory, 0x5000, l.page1Offset));
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), Flash().begin()));

    uint8_t page = 9;
    g_fwJobState.g_device = 1;
    ASSERT_TRUE(Fw_GetActivePage(&page));
    EXPECT_EQ(page, 1);

    const Bytes second = FirmwareImage(40, 0x42);
    Load(second, layout, 0x01);
    const Posts posts = Run(&PageDownloadFlashWorker);
    EXPECT_EQ(posts.front(), Post(PROG_DOWNLOAD_PHASE, 0));
    ASSERT_TRUE(HasCode(posts, PROG_DOWNLOAD_OK));
    EXPECT_EQ(Slice(Flash(), page1, first.size()), written) << "the active page was disturbed";
    written = second;
    Put(written, 0, Bytes{0x26, static_cast<uint8_t>((page1 >> 8) - 0x50), 0x01, 0x00});
    EXPECT_EQ(Slice(Flash(), 0x5000, second.size()), written);
    EXPECT_EQ(Slice(Flash(), 0, 4), (Bytes{0x26, 0x50, 0x01, 0x00}));
  }
}

// Workers refuse what no start operation would hand them, before touching the device.
TEST_F(BootDownloadTest, ImpossibleJobsFailWithoutDeviceTraffic) {
  struct Case {
    const char* device;
    FwWorkerFn worker;
    uint8_t layout;
    size_t size;
  };
  for (const Case c : {Case{"hid", &BootDownloadEepromWorker, 9, 100},
                       Case{"hid", &BootDownloadEepromWorker, 0, 2049},
                       Case{"hid", &PageDownloadEepromWorker, 9, 100},
                       Case{"hid", &PageDownloadEepromWorker, 1, 3},
                       Case{"hid,boot=flash", &PageDownloadFlashWorker, 200, 100},
                       Case{"hid,boot=flash", &BootDownloadFlashWorker, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.device << " layout " << int{c.layout} << " " << c.size);
    Attach({c.device});
    Load(Bytes(c.size, 0x11), c.layout, 1);
    const uint64_t before = Transfers();
    EXPECT_EQ(Run(c.worker), Posts{Post(PROG_DOWNLOAD_FAIL, 0)});
    EXPECT_EQ(Transfers(), before);
  }
}

TEST_F(BootDownloadTest, ActivePageFollowsTheBootSource) {
  for (const char* device : {"hid,eeprom=4k", "hid,boot=flash"}) {
    SCOPED_TRACE(device);
    Attach({device});
    ReleaseWriteProtect();
    const bool flash = std::string(device).find("flash") != std::string::npos;
    const Bytes header = {0x26, static_cast<uint8_t>(flash ? 0x50 : 0x00), 0x01, 0x00};
    std::copy(header.begin(), header.end(), flash ? Flash().begin() : Eeprom().begin());
    auto headerNow = [&] { return Slice(flash ? Flash() : Eeprom(), 0, 4); };

    uint8_t page = 9;
    g_fwJobState.g_device = 0;
    const uint64_t before = Transfers();
    EXPECT_FALSE(Fw_GetActivePage(&page));  // no device connection
    EXPECT_FALSE(Fw_SetActivePage(0, 1));
    EXPECT_EQ(Transfers(), before);

    g_fwJobState.g_device = 1;
    ASSERT_TRUE(Fw_GetActivePage(&page));
    EXPECT_EQ(page, 0);
    ASSERT_TRUE(Fw_SetActivePage(4, 1));
    EXPECT_EQ(headerNow(), (Bytes{0x26, static_cast<uint8_t>(flash ? 0x70 : 0x20), 0x01, 0x00}));
    ASSERT_TRUE(Fw_GetActivePage(&page));
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(Fw_SetActivePage(1, 0));  // single-page layout
    ASSERT_TRUE(Fw_SetActivePage(4, 0));
    EXPECT_EQ(headerNow(), header);
  }
}

}  // namespace
}  // namespace fwjob_test
