// Two-image download, started as the dialog starts it: the combined image in the flash on each
// chip generation, the erase choices, a combined file written unchanged, and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "devlib/base/chip.h"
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
constexpr uint32_t kPage = 256;  // the default emulated part
constexpr uint8_t kVidLow = kMakerVid & 0xFF;
constexpr uint8_t kVidHigh = kMakerVid >> 8;

// What the dialog's template carries, with bytes 8 and 9 set so their passing through shows.
constexpr std::array<uint8_t, 16> kTemplate = {kVidLow, kVidHigh, 0, 0, 0, 0, 0, 0,
                                               0xA5,    0x5A,     0, 0, 0, 0, 0, 0};

class TwoImageDownloadTest : public fwjob_test::WorkerTest {
 protected:
  ~TwoImageDownloadTest() override { fwjob_CloseDevice(); }

  void Open(const std::string& device) {
    Attach({device});
    ASSERT_EQ(fwjob_OpenDevice(), 1);
    const Bytes before = Pattern(Flash().size(), 0x19);
    std::copy(before.begin(), before.end(), Flash().begin());
  }

  // Starts the download and, unless it was refused, waits for its worker. False when refused.
  bool Download(const Bytes& file0, const std::optional<Bytes>& file1, bool wholeChip = false) {
    testing_support::WriteFileBytes(Path("f0.bin"), file0);
    if (file1) testing_support::WriteFileBytes(Path("f1.bin"), *file1);
    FwJobRequest request;
    request.hWnd = &window;
    request.kind = FW_JOB_TWO_IMAGE;
    request.headerBlock = kTemplate;
    request.eraseWholeChip = wholeChip ? 1 : 0;
    std::string error;
    EXPECT_TRUE(request.file[0].SetPath(Path("f0.bin").string(), &error)) << error;
    EXPECT_TRUE(request.file[1].SetPath(file1 ? Path("f1.bin").string() : "", &error)) << error;
    const std::shared_ptr<port::Thread> thread = fwjob_StartDownload(request);
    if (thread == nullptr) return false;
    EXPECT_TRUE(thread->Wait(60000));
    EXPECT_FALSE(g_fwJobState.worker);
    return true;
  }
};

// What a successful run posts: erase, program page by page, verify.
std::vector<Posted> Succeeded(uint32_t total, bool wholeChip, bool single) {
  const auto size = static_cast<int32_t>(total);
  std::vector<Posted> posted = {{PROG_DOWNLOAD_POS, 0}};
  if (wholeChip) {
    posted.insert(posted.end(), {{PROG_ERASE_BEGIN, 1}, {PROG_ERASE_STEP, 1}});
  } else {
    const auto sectors = static_cast<int32_t>((total + kSector - 1) / kSector);
    posted.push_back({PROG_ERASE_BEGIN, sectors - 1});
    for (int32_t i = 0; i < sectors; ++i)
      posted.push_back({PROG_ERASE_STEP, i});
  }
  posted.insert(posted.end(), {{PROG_ERASE_RESULT, 1},
                               {PROG_DOWNLOAD_PHASE, 0},
                               {PROG_RANGE, size},
                               {PROG_DOWNLOAD_POS, 0},
                               {PROG_RANGE, size},
                               {PROG_DOWNLOAD_POS, 0}});
  for (uint32_t done = kPage; done < total + kPage; done += kPage)
    posted.push_back({PROG_DOWNLOAD_POS, static_cast<int32_t>(std::min(done, total))});
  posted.insert(posted.end(), {{PROG_VALIDATE_POS, 0},
                               {PROG_VERIFY_RANGE, size},
                               {single ? PROG_DOWNLOAD_POS : PROG_VALIDATE_POS, size},
                               {PROG_VERIFY_RESULT, 1},
                               {PROG_ELAPSED, kAnyElapsed},
                               DeviceResult(PROG_DOWNLOAD_OK),
                               {PROG_DOWNLOAD_OK, 0}});
  return posted;
}

struct CombinedCase {
  const char* name;
  const char* device;
  size_t file0;
  size_t file1;  // 0: none
  bool wholeChip;
  uint32_t image0At;
  // Header bytes 2 to 15 as the flash must hold them.
  std::array<uint8_t, 14> header;
};

void PrintTo(const CombinedCase& c, std::ostream* os) {
  *os << c.name;
}

class TwoImageCombinedTest : public TwoImageDownloadTest,
                             public testing::WithParamInterface<CombinedCase> {};

TEST_P(TwoImageCombinedTest, WritesHeaderDeviceBlockAndBodies) {
  const CombinedCase& c = GetParam();
  Open(c.device);
  const Bytes before = Slice(Flash(), 0, Flash().size());
  const Bytes body0 = Pattern(c.file0 - 4, 0x70);
  const Bytes body1 = c.file1 != 0 ? Pattern(c.file1 - 4, 0x0D) : Bytes{};
  ASSERT_TRUE(Download(Stamped(body0), c.file1 != 0 ? std::optional(Stamped(body1)) : std::nullopt,
                       c.wholeChip));

  Bytes image(c.image0At, 0x00);
  std::copy(kTemplate.begin(), kTemplate.begin() + 2, image.begin());
  std::copy(c.header.begin(), c.header.end(), image.begin() + 2);
  if (c.image0At == 0x1000) {
    // The device block's marker records.
    for (size_t at : {0x020u, 0xC20u}) {
      const std::string vid = "1209";
      std::copy(vid.begin(), vid.end(), image.begin() + static_cast<ptrdiff_t>(at));
    }
    const Bytes signature = {0xAA, 0xBB, 0xCC, 0x00};
    std::copy(signature.begin(), signature.end(), image.begin() + 0x24);
  }
  image.insert(image.end(), body0.begin(), body0.end());
  image.insert(image.end(), body1.begin(), body1.end());
  const auto total = static_cast<uint32_t>(image.size());

  EXPECT_EQ(Messages(), Succeeded(total, c.wholeChip, false));
  Bytes expected = before;
  const uint32_t erasedEnd = c.wholeChip ? static_cast<uint32_t>(Flash().size())
                                         : (total + kSector - 1) / kSector * kSector;
  std::fill(expected.begin(), expected.begin() + erasedEnd, 0xFF);
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_TRUE(Slice(Flash(), 0, Flash().size()) == expected);
  EXPECT_EQ(Slice(Flash(), 0, 16), Slice(image, 0, 16));
  EXPECT_EQ(FlashStatus() & 0x0C, 0x0C) << "protected again";
}

static_assert(kMakerVid == 0x1209, "the marker digits below");

using Header = std::array<uint8_t, 14>;

INSTANTIATE_TEST_SUITE_P(
    Table, TwoImageCombinedTest,
    testing::Values(
        CombinedCase{"Gen1", "hid,boot=flash", 0x2004, 0, false, 0x10,
                     Header{0x10, 0, 0, 0x00, 0x20, 0, 0xA5, 0x5A, 0, 0, 0, 0, 0, 0}},
        CombinedCase{"Gen5", "hid,gen=5,boot=flash", 0x2004, 0, false, 0x1000,
                     Header{0x00, 0x10, 0, 0x00, 0x20, 0, 0xA5, 0x5A, 0, 0, 0, 0, 0, 0}},
        CombinedCase{"Gen6", "hid,gen=6,boot=flash", 0x2004, 0, false, 0x1000,
                     Header{0x00, 0x10, 0, 0x00, 0x20, 0, 0xA5, 0x5A, 0, 0, 0, 0, 0, 0}},
        CombinedCase{"Gen1WithFile1", "hid,boot=flash", 0x2004, 0x104, false, 0x10,
                     Header{0x10, 0, 0, 0x00, 0x20, 0, 0xA5, 0x5A, 0x10, 0x20, 0, 0x00, 0x01, 0}},
        CombinedCase{"Gen5WholeChip", "hid,gen=5,boot=flash", 0x104, 0, true, 0x1000,
                     Header{0x00, 0x10, 0, 0x00, 0x01, 0, 0xA5, 0x5A, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that already is a combined image goes in as it is, from its byte 4 on; file 1 is not
// looked at.
TEST_F(TwoImageDownloadTest, ACombinedFileIsWrittenUnchanged) {
  Open("hid,gen=5,boot=flash");
  Bytes body = Pattern(0x1F00, 0x3C);
  body[0] = kVidLow;
  body[1] = kVidHigh;
  ASSERT_TRUE(Download(Stamped(body), Stamped(Pattern(0x100, 1))));
  const auto total = static_cast<uint32_t>(body.size());
  EXPECT_EQ(Messages(), Succeeded(total, false, true));
  EXPECT_EQ(Slice(Flash(), 0, total), body);
  EXPECT_EQ(Slice(Flash(), total, 0x2000 - total), Bytes(0x2000 - total, 0xFF));
}

// Header and device block go in front of the bodies in the one image buffer. The start accepts
// bodies up to the whole buffer; the worker refuses those that leave no room in front, before it
// touches the flash.
TEST_F(TwoImageDownloadTest, BodiesThatLeaveNoRoomForTheHeaderAreRefusedUntouched) {
  Open("hid,gen=5,boot=flash");
  const Bytes before = Slice(Flash(), 0, Flash().size());
  const size_t room = kFwjobImageMaxBytes - 16 - 0xFF0;
  // Exactly full: the whole buffer goes into the flash.
  ASSERT_TRUE(Download(Stamped(Pattern(room - 0x100, 2)), Stamped(Pattern(0x100, 3))));
  EXPECT_EQ(Verdict(), PROG_DOWNLOAD_OK);
  EXPECT_EQ(Slice(Flash(), kFwjobImageMaxBytes - 0x100, 0x100), Pattern(0x100, 3));
  std::copy(before.begin(), before.end(), Flash().begin());

  // One byte more, and two files that fill the buffer by themselves: refused at the start,
  // which could never carry them out.
  for (size_t body0 : {room - 0x100 + 1, kFwjobImageMaxBytes - 8 - 0x100}) {
    window.Clear();
    EXPECT_FALSE(Download(Stamped(Pattern(body0, 2)), Stamped(Pattern(0x100, 3))));
    EXPECT_EQ(window.MessageBoxes().back().text, "File 0 + File 1 max size > 64K!");
    EXPECT_TRUE(Messages().empty());
  }
  EXPECT_TRUE(Slice(Flash(), 0, Flash().size()) == before);
}

// A job that fails after its erase still leaves the flash protected; an image the part cannot
// hold is refused at the start.
TEST_F(TwoImageDownloadTest, FailuresLeaveTheFlashProtectedAndABigImageErasesNothing) {
  Open("hid,boot=flash,corrupt-reads");
  ASSERT_TRUE(Download(Stamped(Pattern(0x2004, 1)), std::nullopt));
  EXPECT_EQ(Verdict(), PROG_VERIFY_RESULT);
  EXPECT_EQ(FlashStatus() & 0x0C, 0x0C) << "protected again";

  Detach();
  Open("hid,boot=flash,flash=MX25L512E");  // 64 KiB
  const Bytes before = Slice(Flash(), 0, Flash().size());
  window.Clear();
  EXPECT_FALSE(Download(Stamped(Pattern(0x10004, 2)), std::nullopt));
  EXPECT_EQ(window.MessageBoxes().back().text,
            "The Combined Image is Larger than the SPI Flash! (device 0: 65536 bytes)");
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Slice(Flash(), 0, Flash().size()) == before);
}

TEST_F(TwoImageDownloadTest, AnUploadedCombinedImageDownloadsAgainToTheSameFlash) {
  Open("hid,gen=5,boot=flash");
  ASSERT_TRUE(Download(Stamped(Pattern(0x2004, 0x55)), Stamped(Pattern(0x804, 0x66))));
  ASSERT_EQ(Messages().back(), Posted(PROG_DOWNLOAD_OK, 0));
  const uint32_t total = 0x1000 + 0x2000 + 0x800;
  const Bytes written = Slice(Flash(), 0, total);

  g_fwJobState.uploadAddress = 0;
  g_fwJobState.uploadSize = total;
  SetUploadPath(Path("up.bin"));
  window.Clear();
  Run(FwWorker::TwoImageUpload);
  ASSERT_EQ(Verdict(), PROG_UPLOAD_OK);

  std::fill_n(Flash().begin(), total, 0x00);
  window.Clear();
  ASSERT_TRUE(Download(testing_support::ReadFileBytes(Path("up.bin")), std::nullopt));
  EXPECT_EQ(Messages().back(), Posted(PROG_DOWNLOAD_OK, 0));
  EXPECT_EQ(Slice(Flash(), 0, total), written);
}

}  // namespace
