/*
 * Checks how download, page-download and upload requests are accepted or refused, without running
 * a real worker. The fixture replaces the global worker table with stubs that record their own
 * index, so a test can tell which worker a start chose. Each outcome is judged by that index, by
 * the message boxes and progress messages a recording window collected, and in some tests by the
 * global job state. A table of cases covers the size, checksum and range rules; separate tests
 * cover image loading, the one-job rule and path lengths. A started thread must end before its
 * results are read.
 */
#include "fwjob/job_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulated_bridges.h"
#include "fwjob/crc32.h"
#include "fwjob/device_connection.h"
#include "fwjob/job_state.h"
#include "fwjob/progress.h"
#include "fwjob/workers.h"
#include "support/recording_window.h"
#include "support/temp_dir.h"

using namespace fwjob;

namespace {

using testing_support::PostedMessage;
using testing_support::RecordingWindow;
using testing_support::ShownMessageBox;

// The style of the prompts that let the operator go on or cancel; plain errors use the OK-only
// style.
constexpr uint32_t kAsk = port::kMbOkCancel | port::kMbIconExclamation;
// Never a table index, so a stub that did not run cannot be mistaken for worker 0.
constexpr int kNone = -1;

// Records which worker a start chose, then ends as every worker does.
std::atomic<int> g_chosen{kNone};
// While true, a started stub keeps its thread alive, which gives a test a job that is reliably
// still running. It must be cleared before anyone waits for that thread.
std::atomic<bool> g_holdWorker{false};

// One instance exists per table index, because a worker function takes no argument that could tell
// it which entry it was called through. The index is stored before the hold loop, so it is
// recorded even while the thread is held.
template <size_t I>
void RecordingWorker() {
  g_chosen = static_cast<int>(I);
  while (g_holdWorker)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

template <size_t... I>
std::array<FwWorkerFn, kFwWorkerCount> RecordingTable(std::index_sequence<I...>) {
  return {&RecordingWorker<I>...};
}

// Builds a firmware file: a CRC-32 in bytes 0 to 3, then a body that depends only on the index, so
// the same size always yields the same bytes. Sizes below 4 have no room for a checksum and come
// back as zeros.
std::vector<uint8_t> Image(size_t size, bool goodChecksum = true) {
  std::vector<uint8_t> image(size);
  if (size < 4) return image;
  for (size_t i = 4; i < size; ++i)
    image[i] = static_cast<uint8_t>(i * 7 + 3);
  uint32_t crc = fwjob_Crc32(0, image.data() + 4, size - 4);
  // Flipping one bit of the computed value guarantees a mismatch, whatever the body.
  if (!goodChecksum) crc ^= 1;
  // Low byte first: a CRC of 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i)
    image[i] = static_cast<uint8_t>(crc >> (8 * i));
  return image;
}

class FwJobStartTest : public fwjob_test::EmulatedBridgesTest {
 protected:
  // The initializer copies the real worker table before the body overwrites it; the destructor
  // puts that copy back.
  FwJobStartTest() : saved_(g_fwWorkers) {
    ResetFwJobStateForTest();
    g_fwWorkers = RecordingTable(std::make_index_sequence<kFwWorkerCount>());
    g_chosen = kNone;
    g_holdWorker = false;
  }
  // The order matters. A test that stopped early may have left a stub held, so the hold is
  // released first, then the thread is waited for, and only then are the device, the shared state
  // and the worker table taken away. The window outlives all this, since members are destroyed
  // after this body.
  ~FwJobStartTest() override {
    g_holdWorker = false;
    if (auto running = g_fwJobState.worker.Get()) running->Wait(10000);
    fwjob_CloseDevice();
    ResetFwJobStateForTest();
    g_fwWorkers = saved_;
  }

  void Open(const std::string& emulate = "hid") {
    Attach({emulate});
    ASSERT_EQ(fwjob_OpenDevice(), 1);
  }

  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = dir_.path() / name;
    testing_support::WriteFileBytes(path, bytes);
    return path.string();
  }
  // Names a file no test creates, inside the fixture's own directory, so opening it fails
  // predictably.
  std::string Missing() const { return (dir_.path() / "missing.bin").string(); }

  // The worker chosen, after it has ended; nullopt when the start refused.
  std::optional<FwWorker> Ended(const std::shared_ptr<port::Thread>& thread) {
    // A refusal becomes nullopt, which lets one comparison with the expected worker cover both
    // refused and started cases.
    if (thread == nullptr) return std::nullopt;
    EXPECT_TRUE(thread->Wait(10000));
    EXPECT_FALSE(g_fwJobState.worker) << "the worker clears its handle";
    // Read only after the wait, when the stub has certainly stored its index.
    return static_cast<FwWorker>(g_chosen.load());
  }

  // Layout 1 is the default here; the table cases show it takes files up to 4096 bytes. An empty
  // path1 means there is no second file.
  FwJobRequest Download(uint8_t kind, const std::string& path0, const std::string& path1 = "") {
    FwJobRequest request;
    request.hWnd = &window_;
    request.kind = kind;
    request.layout = 1;
    std::string error;
    EXPECT_TRUE(request.file[0].SetPath(path0, &error)) << error;
    EXPECT_TRUE(request.file[1].SetPath(path1, &error)) << error;
    return request;
  }

  // The path is always valid, so a refused upload is down to the other fields. The stubs write
  // nothing to it.
  FwUploadRequest Upload(uint8_t kind, uint32_t address, uint32_t size, uint8_t flag = 0) {
    FwUploadRequest request;
    request.hWnd = &window_;
    request.kind = kind;
    request.address = address;
    request.size = size;
    request.uploadFlag = flag;
    std::string error;
    EXPECT_TRUE(request.SetPath((dir_.path() / "up.bin").string(), &error)) << error;
    return request;
  }

  testing_support::TempDir dir_;
  RecordingWindow window_;

 private:
  std::array<FwWorkerFn, kFwWorkerCount> saved_;
};

ShownMessageBox Box(const char* text, uint32_t type = port::kMbOk,
                    const char* caption = "Firmware Download") {
  return {text, caption, type};
}

// One start request, the answers the operator gives, and what must follow.
struct StartCase {
  // A case names only what differs from these defaults, which describe a boot download on layout 1
  // with file 0 missing. Designated initializers must follow the declaration order, so moving a
  // field means reordering the cases that set it.
  const char* name;
  const char* emulate = "hid";
  enum { kDownload, kUpload, kPage } op = kDownload;
  uint8_t kind = FW_JOB_BOOT;
  uint8_t layout = 1;
  // Matters to the slot cases: with 0x08 a slot takes 4096 bytes, with 0 it takes 65536.
  uint8_t flashConfig = 0;
  // File 0: size and whether its checksum holds; nullopt = missing.
  std::optional<std::pair<size_t, bool>> file0{};
  // For two files the sum that must fit is both bodies plus 16. With sizes max - 1008 and 1000,
  // the bodies are max - 1012 and 996, and 16 more makes exactly max, so the job starts. One byte
  // more in file 0 is refused.
  std::optional<std::pair<size_t, bool>> file1{};  // nullopt: no file 1
  // Address and size are checked together and must not be added in 32 bits: 0x10 + 0xFFFFFFF8
  // wraps to 8, which would look like a small range. Address 0xFFFF is exempt from the check, so
  // it starts even with size 0x10000.
  uint32_t address = 0;
  uint32_t size = 0;
  // With 1, the flash and slot cases expect the raw upload workers.
  uint8_t uploadFlag = 0;
  // Answers to the prompts, in order. The cases that leave this empty expect the start to carry on
  // past the prompt, as after OK.
  std::vector<int> answers{};
  // The complete list in the order shown: an extra, missing or reordered box fails the case.
  std::vector<ShownMessageBox> boxes{};
  // Empty means the start must refuse and return no thread.
  std::optional<FwWorker> worker{};
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

// The size is that of the whole file, so the 4 checksum bytes count towards it.
std::pair<size_t, bool> Good(size_t size) {
  return {size, true};
}
std::pair<size_t, bool> Bad(size_t size) {
  return {size, false};
}

const char* const kOver = "Error, The File Size is Over Firmware Maximum Limit!";
const char* const kTooBig = "File 0 + File 1 max size > 64K!";

class FwJobStartTableTest : public FwJobStartTest,
                            public ::testing::WithParamInterface<StartCase> {};

// Opens the device, queues the answers and writes the files before the start, because prompts may
// be raised during the start call itself. Then one request is built from the case and its outcome
// compared in full.
TEST_P(FwJobStartTableTest, RefusesInOrderOrStartsTheMatchingWorker) {
  const StartCase& c = GetParam();
  Open(c.emulate);
  for (int answer : c.answers)
    window_.QueueAnswer(answer);
  // A missing file 0 still gets a path, so the failure comes from opening it; a missing file 1
  // gets an empty path, meaning none was asked for.
  const std::string path0 =
      c.file0 ? File("f0.bin", Image(c.file0->first, c.file0->second)) : Missing();
  const std::string path1 = c.file1 ? File("f1.bin", Image(c.file1->first, c.file1->second)) : "";

  std::shared_ptr<port::Thread> thread;
  std::vector<PostedMessage> posts;
  if (c.op == StartCase::kUpload) {
    thread = fwjob_StartUpload(Upload(c.kind, c.address, c.size, c.uploadFlag));
  } else {
    FwJobRequest request = Download(c.kind, path0, path1);
    request.layout = c.layout;
    request.flashConfig = c.flashConfig;
    if (c.op == StartCase::kPage) {
      thread = fwjob_StartPageDownload(request);
      // A page download announces its range ahead of the device result. The expected value is the
      // image size the start left in the global state.
      if (thread) posts.push_back({WM_FW_PROGRESS, PROG_RANGE, g_fwJobState.imageSize});
    } else {
      thread = fwjob_StartDownload(request);
    }
  }
  // The job's one device reports, and nothing more: the recording worker posts no verdict.
  if (thread) posts.push_back({WM_FW_PROGRESS, PROG_DEVICE_RESULT, FwDeviceResult{}.Value()});
  // Must come first: it waits for the thread, so the boxes and messages compared below are final.
  EXPECT_EQ(Ended(thread), c.worker);
  EXPECT_EQ(window_.MessageBoxes(), c.boxes);
  EXPECT_EQ(window_.Messages(), posts);
}

// Limits are tested in pairs, the largest size accepted and one byte more: 2048 for layout 0, 4096
// for layout 1, 20480 for layout 8. A bad checksum raises a prompt first; Cancel ends quietly,
// while OK still leads to a refusal with a second box. A file one byte over the buffer meets the
// checksum prompt before the size error, although its own checksum is good. The upload pair
// brackets the EEPROM check: 0x4000 bytes from address 0 start, the same count from 0x4000 does
// not.
const StartCase kStartCases[] = {
    {.name = "MissingFileThenOpenError",
     // The system's reason follows the texts.
     .boxes = {Box("File 0 open Error! (No such file or directory)", kAsk),
               Box("File Doesn't Exist or Open File Error! (No such file or directory)")}},
    {.name = "MissingFileCancelled",
     .answers = {port::kIdCancel},
     .boxes = {Box("File 0 open Error! (No such file or directory)", kAsk)}},
    {.name = "EmptyFileReadsNothing",
     .file0 = Good(0),
     .boxes = {Box("File 0 open Error! (0 bytes)", kAsk), Box("Read File Failure!")}},
    {.name = "BadChecksumCancelled",
     .file0 = Bad(4096),
     .answers = {port::kIdCancel},
     .boxes = {Box("File 0 CRC Checksum Error! Continue?", kAsk)}},
    {.name = "BadChecksumStillRefusedAfterOk",
     .file0 = Bad(4096),
     .boxes = {Box("File 0 CRC Checksum Error! Continue?", kAsk), Box("File CRC Checksum Error!")}},
    {.name = "BadFile1Cancelled",
     .file0 = Good(4096),
     .file1 = Bad(100),
     .answers = {port::kIdCancel},
     .boxes = {Box("File 1 CRC Checksum Error! Continue?", kAsk)}},
    {.name = "OneFileOverTheBuffer",
     .file0 = Good(kFwjobImageMaxBytes + 1),
     .boxes = {Box("File 0 CRC Checksum Error! Continue?", kAsk), Box(kTooBig)}},
    // The combined image is the two bodies (each file but its checksum) behind a 16-byte header.
    {.name = "TwoFilesLeaveRoomForTheHeader",
     .kind = FW_JOB_TWO_IMAGE,
     .file0 = Good(kFwjobImageMaxBytes - 1000 - 8),
     .file1 = Good(1000),
     .worker = FwWorker::TwoImageDownload},
    {.name = "TwoFilesFillTheBufferWithoutTheHeader",
     .kind = FW_JOB_TWO_IMAGE,
     .file0 = Good(kFwjobImageMaxBytes - 1000 - 7),
     .file1 = Good(1000),
     .boxes = {Box(kTooBig)}},
    {.name = "TwoFilesOneByteOver",
     .kind = FW_JOB_TWO_IMAGE,
     .file0 = Good(kFwjobImageMaxBytes - 1000),
     .file1 = Good(1001),
     .boxes = {Box(kTooBig)}},
    {.name = "Layout0AtLimit",
     .layout = 0,
     .file0 = Good(2048),
     .worker = FwWorker::BootDownloadEeprom},
    {.name = "Layout0OneOver", .layout = 0, .file0 = Good(2049), .boxes = {Box(kOver)}},
    {.name = "Layout1AtLimit", .file0 = Good(4096), .worker = FwWorker::BootDownloadEeprom},
    {.name = "Layout1OneOver", .file0 = Good(4097), .boxes = {Box(kOver)}},
    {.name = "Layout8AtLimit",
     .layout = 8,
     .file0 = Good(20480),
     .worker = FwWorker::BootDownloadEeprom},
    {.name = "Layout8OneOver", .layout = 8, .file0 = Good(20481), .boxes = {Box(kOver)}},
    {.name = "Layout9TakesTheWholeBuffer",
     .layout = 9,
     .file0 = Good(kFwjobImageMaxBytes),
     .worker = FwWorker::BootDownloadEeprom},
    {.name = "FlashBootChoosesTheFlashWorker",
     .emulate = "hid,boot=flash",
     .file0 = Good(4096),
     .worker = FwWorker::BootDownloadFlash},
    {.name = "SmallSlotAtLimit",
     .kind = FW_JOB_FLASH_SLOT,
     .flashConfig = 0x08,
     .file0 = Good(4096),
     .worker = FwWorker::FlashSlotDownload},
    {.name = "SmallSlotOneOver",
     .kind = FW_JOB_FLASH_SLOT,
     .flashConfig = 0x08,
     .file0 = Good(4097),
     .boxes = {Box(kOver)}},
    {.name = "LargeSlotAtLimit",
     .kind = FW_JOB_FLASH_SLOT,
     .file0 = Good(65536),
     .worker = FwWorker::FlashSlotDownload},
    {.name = "LargeSlotOneOver",
     .kind = FW_JOB_FLASH_SLOT,
     .file0 = Good(65537),
     .boxes = {Box(kOver)}},
    {.name = "UnknownKind",
     .kind = 2,
     .file0 = Good(4096),
     .boxes = {Box("Create Download Thread Failure!")}},
    {.name = "PageDownloadPostsTheRange",
     .op = StartCase::kPage,
     .file0 = Good(4096),
     .worker = FwWorker::PageDownloadEeprom},
    {.name = "PageDownloadOverTheLayout",
     .op = StartCase::kPage,
     .file0 = Good(4097),
     .boxes = {Box(kOver)}},
    {.name = "UploadInsideTheEeprom",
     .op = StartCase::kUpload,
     .size = 0x4000,
     .worker = FwWorker::BootUploadEeprom},
    {.name = "UploadPastTheEeprom",
     .op = StartCase::kUpload,
     .address = 0x4000,
     .size = 0x4000,
     .boxes = {Box("Wrong Firmware Upload Size or Address!", port::kMbOk, "Firmware Upload")}},
    {.name = "UploadSizeThatWouldWrap",
     .op = StartCase::kUpload,
     .address = 0x10,
     .size = 0xFFFFFFF8u,
     .boxes = {Box("Wrong Firmware Upload Size or Address!", port::kMbOk, "Firmware Upload")}},
    {.name = "UploadOfTheActivePageIsNotRangeChecked",
     .op = StartCase::kUpload,
     .address = 0xFFFF,
     .size = 0x10000,
     .worker = FwWorker::BootUploadEeprom},
    {.name = "UploadRawFromFlash",
     .emulate = "hid,boot=flash",
     .op = StartCase::kUpload,
     .address = 0x4000,
     .size = 0x4000,
     .uploadFlag = 1,
     .worker = FwWorker::BootUploadFlashRaw},
    {.name = "UploadSlotRaw",
     .op = StartCase::kUpload,
     .kind = FW_JOB_FLASH_SLOT,
     .uploadFlag = 1,
     .worker = FwWorker::FlashSlotUploadRaw},
    {.name = "UploadUnknownKind",
     .op = StartCase::kUpload,
     .kind = 3,
     .boxes = {Box("Create Upload Thread Failure!", port::kMbOk, "Firmware Upload")}},
};

// The case name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FwJobStartTableTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The file is valid and Open is not called, so the absent device is the only reason to refuse.
TEST_F(FwJobStartTest, WithoutADeviceNothingStarts) {
  const std::string path = File("f0.bin", Image(4096));
  FwJobRequest request = Download(FW_JOB_BOOT, path);
  EXPECT_EQ(fwjob_StartDownload(request), nullptr);
  EXPECT_EQ(fwjob_StartUpload(Upload(FW_JOB_BOOT, 0, 16)), nullptr);
  EXPECT_EQ(
      window_.MessageBoxes(),
      (std::vector<ShownMessageBox>{Box("No USB Device Found!"),
                                    Box("No USB Device Found!", port::kMbOk, "Firmware Upload")}));
}

TEST_F(FwJobStartTest, TwoImageLoadsTheBodiesBehindTheirChecksumsAndRecordsTheirSizes) {
  Open();
  std::vector<uint8_t> combined = Image(300);
  // A body that begins with the maker id, low byte first, marks file 0 as an already combined
  // image. The start then sets singleImage, passes the header through unchanged and ignores file
  // 1.
  combined[4] = PELIROW_MAKER_VID & 0xFF;
  combined[5] = PELIROW_MAKER_VID >> 8;
  const std::string single = File("single.bin", combined);
  // The body length 0x10203 has three different bytes, so a wrong byte order or a dropped high
  // byte would show in the header.
  const std::string first = File("a.bin", Image(0x10203 + 4));
  const std::string second = File("b.bin", Image(0x40 + 4));
  std::array<uint8_t, 16> header{};
  // A filler that neither length contains, so the bytes the start must leave alone can be told
  // from those it writes.
  header.fill(0xEE);

  FwJobRequest request = Download(FW_JOB_TWO_IMAGE, single, second);
  request.headerBlock = header;
  ASSERT_EQ(Ended(fwjob_StartDownload(request)), FwWorker::TwoImageDownload);
  EXPECT_EQ(g_fwJobState.singleImage, 1);
  // 296 is the 300-byte file without its 4 checksum bytes.
  EXPECT_EQ(g_fwJobState.imageSize, 296) << "file 1 is not loaded behind a combined image";
  EXPECT_EQ(g_fwJobState.twoImageHeader, header);
  EXPECT_TRUE(std::equal(combined.begin() + 4, combined.end(), g_fwJobState.image.begin()));

  request = Download(FW_JOB_TWO_IMAGE, first, second);
  request.headerBlock = header;
  ASSERT_EQ(Ended(fwjob_StartDownload(request)), FwWorker::TwoImageDownload);
  EXPECT_EQ(g_fwJobState.singleImage, 0);
  EXPECT_EQ(g_fwJobState.imageSize, 0x10203 + 0x40);
  // Each body length is stored as three bytes, low byte first: 0x10203 at offsets 5 to 7 and 0x40
  // at offsets 13 to 15.
  const std::array<uint8_t, 16> expected = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x03, 0x02, 0x01,
                                            0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x40, 0x00, 0x00};
  EXPECT_EQ(g_fwJobState.twoImageHeader, expected);
  const std::vector<uint8_t> body1 = Image(0x40 + 4);
  // The second body follows the first directly, at offset 0x10203, with neither checksum in
  // between.
  EXPECT_TRUE(std::equal(body1.begin() + 4, body1.end(), g_fwJobState.image.begin() + 0x10203));
}

TEST_F(FwJobStartTest, OneJobAtATime) {
  Open();
  const std::string path = File("f0.bin", Image(4096));
  // Set before the start; otherwise the stub could finish before the competing requests are made.
  g_holdWorker = true;
  FwJobRequest request = Download(FW_JOB_BOOT, path);
  const auto first = fwjob_StartDownload(request);
  ASSERT_NE(first, nullptr);

  // A window of its own separates the refusals from the running job's messages and lets the check
  // below prove that notifyWnd was not replaced.
  RecordingWindow other;
  FwJobRequest second = Download(FW_JOB_BOOT, path);
  second.hWnd = &other;
  EXPECT_EQ(fwjob_StartDownload(second), nullptr);
  FwUploadRequest upload = Upload(FW_JOB_BOOT, 0, 16);
  upload.hWnd = &other;
  EXPECT_EQ(fwjob_StartUpload(upload), nullptr);
  EXPECT_EQ(fwjob_StartPageDownload(second), nullptr);
  const char* busy = "Another Thread is Running, Please Wait and Try Again Later!";
  EXPECT_EQ(other.MessageBoxes(),
            (std::vector<ShownMessageBox>{Box(busy), Box(busy, port::kMbOk, "Firmware Upload"),
                                          Box(busy)}));
  // A refused job takes nothing from the one that runs.
  EXPECT_EQ(g_fwJobState.notifyWnd.load(), &window_);

  // Released before Ended waits, or the wait would run out after ten seconds. The last start then
  // shows that a finished job leaves the way free.
  g_holdWorker = false;
  EXPECT_EQ(Ended(first), FwWorker::BootDownloadEeprom);
  EXPECT_NE(Ended(fwjob_StartDownload(request)), std::nullopt);
}

TEST_F(FwJobStartTest, ADownloadLooksPastAHandleWhoseThreadHasEndedAnUploadDoesNot) {
  Open();
  const std::string path = File("f0.bin", Image(4096));
  const auto ended = port::StartThread([] { return 0u; });
  ASSERT_TRUE(ended->Wait(10000));

  // Puts in place by hand what a stub would have cleared: a handle that is still set although its
  // thread has ended.
  g_fwJobState.worker.Set(ended);
  // The upload goes first, since the download that follows replaces the stale handle and ends with
  // it cleared.
  EXPECT_EQ(fwjob_StartUpload(Upload(FW_JOB_BOOT, 0, 16)), nullptr);
  FwJobRequest request = Download(FW_JOB_BOOT, path);
  EXPECT_EQ(Ended(fwjob_StartDownload(request)), FwWorker::BootDownloadEeprom);
}

TEST_F(FwJobStartTest, PathsThatDoNotFitAreRefusedNotCut) {
  FwJobRequest request;
  std::string error;
  ASSERT_TRUE(request.file[0].SetPath(std::string(259, 'a'), &error));
  // 259 characters plus the terminator are the most that fit, so 260 is the first length refused.
  EXPECT_FALSE(request.file[0].SetPath(std::string(260, 'b'), &error));
  EXPECT_EQ(error, "The file path is 260 characters long; at most 259 fit.");
  // A refused path leaves the earlier one whole rather than overwriting part of it.
  EXPECT_EQ(std::string(request.file[0].path.data()), std::string(259, 'a'));
  // The explicit length keeps the embedded zero in the string; stored as a C string, the path
  // would silently end after the first letter.
  EXPECT_FALSE(request.file[0].SetPath(std::string("a\0b", 3), &error));

  FwUploadRequest upload;
  EXPECT_TRUE(upload.SetPath(std::string(511, 'u'), &error));
  EXPECT_FALSE(upload.SetPath(std::string(512, 'u'), &error));

  // A record filled by hand without its terminator names no file.
  Open();
  request.hWnd = &window_;
  request.kind = FW_JOB_BOOT;
  // Fills the array to its last element, so no terminator is left and the start itself must
  // notice. The device is open by now, so the refusals concern the paths rather than a missing
  // device.
  request.file[0].path.fill('a');
  upload.hWnd = &window_;
  upload.path.fill('u');
  EXPECT_EQ(fwjob_StartDownload(request), nullptr);
  EXPECT_EQ(fwjob_StartUpload(upload), nullptr);
  EXPECT_EQ(
      window_.MessageBoxes(),
      (std::vector<ShownMessageBox>{Box("File Path Too Long!"),
                                    Box("File Path Too Long!", port::kMbOk, "Firmware Upload")}));
}

}  // namespace
