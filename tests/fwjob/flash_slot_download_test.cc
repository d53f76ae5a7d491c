// Flash-slot download, started as the dialog starts it: the slot and slot 0's header, the
// sequence it posts, and a slot upload that downloads again to the same flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "fwjob/device_connection.h"
#include "fwjob/job_start.h"
#include "worker_fixture.h"

using namespace fwjob;

namespace {

using fwjob_test::Bytes;
using fwjob_test::DeviceResult;
using fwjob_test::kAnyElapsed;
using fwjob_test::Pattern;
using fwjob_test::Posted;
using fwjob_test::Slice;
using fwjob_test::Stamped;

constexpr uint32_t kSector = 4096;

class FlashSlotDownloadTest : public fwjob_test::WorkerTest {
 protected:
  ~FlashSlotDownloadTest() override { fwjob_CloseDevice(); }

  void Open(const std::string& device = "hid,boot=flash") {
    Attach({device});
    ASSERT_EQ(fwjob_OpenDevice(), 1);
    const Bytes before = Pattern(Flash().size(), 0x6B);
    std::copy(before.begin(), before.end(), Flash().begin());
  }

  // Starts a slot download of the file; null when the start refuses it.
  std::shared_ptr<port::Thread> Start(const Bytes& file, uint8_t slot, uint8_t config,
                                      uint8_t config2) {
    testing_support::WriteFileBytes(Path("fw.bin"), file);
    FwJobRequest request;
    request.hWnd = &window;
    request.kind = FW_JOB_FLASH_SLOT;
    request.flashSlot = slot;
    request.flashConfig = config;
    request.flashConfig2 = config2;
    std::string error;
    EXPECT_TRUE(request.file[0].SetPath(Path("fw.bin").string(), &error)) << error;
    return fwjob_StartDownload(request);
  }

  // Starts a slot download of the file and waits for its worker.
  void Download(const Bytes& file, uint8_t slot, uint8_t config, uint8_t config2) {
    const std::shared_ptr<port::Thread> thread = Start(file, slot, config, config2);
    ASSERT_NE(thread, nullptr) << "refused";
    ASSERT_TRUE(thread->Wait(60000));
    EXPECT_FALSE(g_fwJobState.worker);
  }
};

struct SlotCase {
  const char* name;
  uint8_t slot;
  uint8_t config;
  uint8_t config2;
  size_t fileSize;
  uint32_t slotBytes;
};

void PrintTo(const SlotCase& c, std::ostream* os) {
  *os << c.name;
}

class FlashSlotDownloadTableTest : public FlashSlotDownloadTest,
                                   public testing::WithParamInterface<SlotCase> {};

TEST_P(FlashSlotDownloadTableTest, WritesTheSlotAndNamesItInSlotZero) {
  const SlotCase& c = GetParam();
  Open();
  const Bytes before = Slice(Flash(), 0, Flash().size());
  const Bytes file = Stamped(Pattern(c.fileSize - 4, 0x21));

  Download(file, c.slot, c.config, c.config2);

  const auto size = static_cast<int32_t>(c.fileSize);
  // What goes into the slot: never less than its header.
  const auto written = std::max<int32_t>(size, 11);
  const auto slotBytes = static_cast<int32_t>(c.slotBytes);
  EXPECT_EQ(Messages(), (std::vector<Posted>{{PROG_RANGE, slotBytes},
                                             {PROG_RANGE, slotBytes - 1},
                                             {PROG_UPLOAD_PHASE, 0},
                                             {PROG_RANGE, slotBytes},
                                             {PROG_RANGE, slotBytes - 1},
                                             {PROG_UPLOAD_PHASE, 0},
                                             {PROG_DOWNLOAD_POS, 0},
                                             {PROG_RANGE, slotBytes},
                                             {PROG_DOWNLOAD_PHASE, 0},
                                             {PROG_RANGE, size},
                                             {PROG_DOWNLOAD_POS, 0},
                                             {PROG_DOWNLOAD_POS, 0},
                                             {PROG_RANGE, written},
                                             DeviceResult(PROG_DOWNLOAD_OK),
                                             {PROG_DOWNLOAD_OK, 0},
                                             {PROG_ELAPSED, kAnyElapsed}}));

  // Slot 0 keeps its bytes but for the header; the slot holds the file behind its checksum and
  // four zeros, with the same header, in freshly erased sectors.
  const Bytes header = {0x26, c.slot, c.config, c.config2};
  Bytes expected = before;
  std::copy(header.begin(), header.end(), expected.begin() + 7);
  Bytes content(file.begin() + 4, file.end());
  content.resize(static_cast<size_t>(written), 0x00);
  std::copy(header.begin(), header.end(), content.begin() + 7);
  const uint32_t at = c.slot * c.slotBytes;
  const uint32_t erasedEnd = (at + content.size() + kSector - 1) / kSector * kSector;
  std::fill(expected.begin() + at, expected.begin() + erasedEnd, 0xFF);
  std::copy(content.begin(), content.end(), expected.begin() + at);

  EXPECT_TRUE(Slice(Flash(), 0, Flash().size()) == expected);
  EXPECT_EQ(Slice(Flash(), 7, 4), header);
  EXPECT_EQ(Slice(Flash(), at + 7, 4), header);
  EXPECT_EQ(FlashStatus() & 0x0C, 0x0C) << "protected again";
}

INSTANTIATE_TEST_SUITE_P(Table, FlashSlotDownloadTableTest,
                         testing::Values(SlotCase{"SmallSlot3", 3, 0x08, 0x00, 0x104, 4096},
                                         SlotCase{"LargeSlot2", 2, 0x00, 0x33, 0x1004, 65536},
                                         // Slot 0's content and header are then the image's own.
                                         SlotCase{"SmallSlot0", 0, 0x0C, 0x5A, 0x204, 4096},
                                         // The header lies behind the file: it still goes in whole.
                                         SlotCase{"ShorterThanItsHeader", 1, 0x08, 0x01, 8, 4096}),
                         [](const auto& info) { return std::string(info.param.name); });

// A slot past the end of the part is refused at the start, once the flash is identified: it
// would wrap onto slot 0.
TEST_F(FlashSlotDownloadTest, ASlotPastTheFlashIsRefusedAndChangesNothing) {
  Open();
  const Bytes before = Slice(Flash(), 0, Flash().size());
  const auto slot = static_cast<uint8_t>(Flash().size() / 65536);
  EXPECT_EQ(Start(Stamped(Pattern(0x100, 3)), slot, 0x00, 0), nullptr);
  ASSERT_FALSE(window.MessageBoxes().empty());
  EXPECT_EQ(window.MessageBoxes().back().text,
            "Flash Slot Runs Past the End of the SPI Flash! (device 0: 524288 bytes)");
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Slice(Flash(), 0, Flash().size()) == before);
}

// Slot 0 and the slot are read back: a flash that does not hold what was written is no pass,
// and is left protected.
TEST_F(FlashSlotDownloadTest, AFlashThatDoesNotHoldTheSlotFails) {
  Open("hid,boot=flash,corrupt-reads");
  Download(Stamped(Pattern(0x100, 5)), 2, 0x08, 0);
  EXPECT_EQ(Verdict(), PROG_DOWNLOAD_FAIL);
  EXPECT_EQ(FlashStatus() & 0x0C, 0x0C) << "protected again";
}

TEST_F(FlashSlotDownloadTest, AnUploadedSlotDownloadsAgainToTheSameFlash) {
  Open();
  const Bytes file = Stamped(Pattern(0x300, 0x44));
  Download(file, 3, 0x08, 0x7E);
  ASSERT_EQ(Messages().at(Messages().size() - 2), Posted(PROG_DOWNLOAD_OK, 0));
  const Bytes written = Slice(Flash(), 0, Flash().size());

  window.Clear();
  g_fwJobState.uploadAddress = 3 * 4096;
  g_fwJobState.uploadSize = static_cast<uint32_t>(file.size());
  SetUploadPath(Path("up.bin"));
  Run(FwWorker::FlashSlotUpload);
  ASSERT_EQ(Verdict(), PROG_UPLOAD_OK);

  std::fill_n(Flash().begin() + 3 * 4096, 4096, 0x00);
  window.Clear();
  Download(testing_support::ReadFileBytes(Path("up.bin")), 3, 0x08, 0x7E);
  EXPECT_EQ(Verdict(), PROG_DOWNLOAD_OK);
  EXPECT_TRUE(Slice(Flash(), 0, Flash().size()) == written);
}

}  // namespace
