// Random transfer failures: a worker may fail, but it never reports success over a flash that
// differs from what it was to write, nor over a file that differs from the memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "worker_fixture.h"

using namespace fwjob;

namespace {

using fwjob_test::Bytes;
using fwjob_test::Pattern;
using fwjob_test::Posted;
using fwjob_test::Slice;
using fwjob_test::Stamped;

class WorkerFaultsTest : public fwjob_test::WorkerTest,
                         public testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    // About one transfer in 500 fails: with these seeds each run has jobs that get through and
    // jobs that do not, and one of them starts on a part still busy from a failed one.
    Attach({"hid,boot=flash,flaky=0.002,seed=" + std::to_string(GetParam())});
    const Bytes flash = Pattern(Flash().size(), 0x2E);
    const Bytes eeprom = Pattern(Eeprom().size(), 0x71);
    std::copy(flash.begin(), flash.end(), Flash().begin());
    std::copy(eeprom.begin(), eeprom.end(), Eeprom().begin());
    Flash()[7] = 0x26;
  }

  void RunFresh(FwWorker which) {
    window.Clear();
    std::filesystem::remove(Path("up.bin"));
    SetUploadPath(Path("up.bin"));
    Run(which);
  }

  // Either the upload succeeded and the file is what the memory holds, or it failed and left
  // no file.
  void ExpectUpload(const Bytes& memory) {
    const bool ok = Verdict() == PROG_UPLOAD_OK;
    EXPECT_EQ(std::filesystem::exists(Path("up.bin")), ok);
    if (ok) {
      const Bytes file = testing_support::ReadFileBytes(Path("up.bin"));
      EXPECT_TRUE(file == memory);
    } else {
      EXPECT_EQ(Verdict(), PROG_ACCESS_FAIL);
    }
  }
};

TEST_P(WorkerFaultsTest, NoSuccessIsReportedOverWrongData) {
  FwJobState& s = g_fwJobState;

  // Slot 2 of 4 KiB slots.
  const Bytes file = Stamped(Pattern(0x400, 0x13));
  std::copy(file.begin(), file.end(), s.image.begin());
  s.imageSize = static_cast<int32_t>(file.size());
  s.flashSlot = 2;
  s.flashConfig = 0x08;
  s.flashSmallSlots = 1;
  RunFresh(FwWorker::FlashSlotDownload);
  if (Verdict() == PROG_DOWNLOAD_OK) {
    Bytes content(file.begin() + 4, file.end());
    content.insert(content.end(), 4, 0);
    std::copy_n(Bytes{0x26, 2, 0x08, 0}.begin(), 4, content.begin() + 7);
    EXPECT_EQ(Slice(Flash(), 0x2000, content.size()), content);
    EXPECT_EQ(Slice(Flash(), 7, 4), (Bytes{0x26, 2, 0x08, 0}));
  } else {
    EXPECT_EQ(Verdict(), PROG_ACCESS_FAIL);
  }

  // A combined image on a generation-1 chip.
  const Bytes body = Pattern(0x1800, 0x5F);
  s.image.fill(0);
  std::copy(body.begin(), body.end(), s.image.begin());
  s.imageSize = static_cast<int32_t>(body.size());
  s.singleImage = 0;
  s.twoImageHeader = {0x09, 0x12, 0, 0, 0, 0x00, 0x18, 0};
  RunFresh(FwWorker::TwoImageDownload);
  const std::vector<Posted> posted = Messages();
  const bool verified =
      std::find(posted.begin(), posted.end(), Posted(PROG_VERIFY_RESULT, 1)) != posted.end();
  EXPECT_EQ(verified, Verdict() == PROG_DOWNLOAD_OK);
  if (verified) {
    Bytes image = {0x09, 0x12, 0x10, 0, 0, 0x00, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    image.insert(image.end(), body.begin(), body.end());
    EXPECT_EQ(Slice(Flash(), 0, image.size()), image);
  }

  s.uploadAddress = 0x2000;
  s.uploadSize = 0x300;
  s.uploadFlag = 1;
  RunFresh(FwWorker::FlashSlotUploadRaw);
  ExpectUpload(Slice(Flash(), 0x2000, 0x300));

  s.uploadAddress = 0x100;
  s.uploadSize = 0x1000;
  s.uploadFlag = 0;
  RunFresh(FwWorker::TwoImageUpload);
  ExpectUpload(Stamped(Slice(Flash(), 0x100, 0x1000)));

  s.uploadAddress = 0x100;
  s.uploadSize = 0x90;
  RunFresh(FwWorker::BootUploadEeprom);
  ExpectUpload(Stamped(Slice(Eeprom(), 0x104, 0x8C)));
}

INSTANTIATE_TEST_SUITE_P(Seeds, WorkerFaultsTest, testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
