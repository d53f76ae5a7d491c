// The six upload workers: what they post, what the file holds, and that a refused or failed upload
// leaves the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fwjob/device_connection.h"
#include "fwjob/job_start.h"
#include "worker_fixture.h"

using namespace fwjob;

namespace {

using fwjob_test::Bytes;
using fwjob_test::kAnyElapsed;
using fwjob_test::Pattern;
using fwjob_test::Posted;
using fwjob_test::Slice;
using fwjob_test::Stamped;
using Memory = std::span<const uint8_t>;

constexpr const char* kEepromBridge = "hid";
constexpr const char* kFlashBridge = "hid,boot=flash";

// What the target file holds before each table case; a refused upload must leave exactly these
// bytes.
const Bytes kOldFile = {'o', 'l', 'd'};

// Appends the common ending: the verdict first, then the run time, for which kAnyElapsed stands
// because it differs between runs.
std::vector<Posted> Succeeded(std::vector<Posted> posted) {
  posted.push_back({PROG_UPLOAD_OK, 0});
  posted.push_back({PROG_ELAPSED, kAnyElapsed});
  return posted;
}

// The two-image upload ends with one more position.
std::vector<Posted> TwoImageSucceeded(std::vector<Posted> posted, int32_t size) {
  // The extra position follows PROG_ELAPSED, so it has to be added after the common ending.
  posted = Succeeded(posted);
  posted.push_back({PROG_DOWNLOAD_POS, size});
  return posted;
}

// One upload that must succeed: the device to attach, the worker to run with its address, size and
// flag, and the results to expect.
struct UploadCase {
  const char* name;
  const char* device;
  FwWorker worker;
  uint32_t address;
  uint32_t size;
  // Set to 1 in the rows that expect raw memory without a checksum. For BootUploadEeprom it is
  // what tells the two kinds apart, as both use the same worker.
  uint8_t flag;
  // Puts headers into the memories after they have been filled with a pattern.
  std::function<void(std::span<uint8_t> eeprom, std::span<uint8_t> flash)> prepare;
  // The complete message list in order, ending included; an additional message fails the case too.
  std::vector<Posted> posted;
  // Builds the expected file from the memories themselves, so the rows need only offsets and
  // lengths.
  std::function<Bytes(Memory eeprom, Memory flash)> file;
  bool checksummed = true;
};

// The flash boot image with the page's ConfigBlock in file bytes 0x54 to 0x153.
Bytes FlashBootFile(Memory flash, uint32_t image, uint32_t config, uint32_t size) {
  // The first four bytes of the image give way to the checksum that Stamped puts in front, so the
  // file keeps the requested size: for 0x200 at 0x5800 the body is the 0x1FC bytes from 0x5804.
  Bytes body = Slice(flash, image + 4, size - 4);
  const Bytes block = Slice(flash, config, 256);
  // Body offset 0x50 is file offset 0x54, because of the four checksum bytes. The copy does not
  // grow the body, so size must be at least 0x154; the rows use 0x180 and 0x200.
  std::copy(block.begin(), block.end(), body.begin() + 0x50);
  return Stamped(body);
}

// GoogleTest finds this by argument lookup and prints the row's name instead of the bytes of the
// struct.
void PrintTo(const UploadCase& c, std::ostream* os) {
  *os << c.name;
}

// Sizes count differently per worker. Boot and slot uploads include the checksum in the size, so
// Slot with 0x100 takes 0xFC bytes from flash. Two-image uploads add it on top, so 0x300 gives a
// file of 0x304 bytes. Large two-image uploads post one 65536 range per chunk: two for 70000, four
// for 262140. FlashRaw ignores its address and size and takes the first 64 KiB.
std::vector<UploadCase> UploadCases() {
  const auto none = [](std::span<uint8_t>, std::span<uint8_t>) {};
  // The slot workers want this byte at offset 7 and refuse the flash without it, as the
  // HeaderMissing rows further down show.
  const auto slotted = [](std::span<uint8_t>, std::span<uint8_t> flash) { flash[7] = 0x26; };
  return {
      {"EepromFromAddress", kEepromBridge, FwWorker::BootUploadEeprom, 0x0100, 70, 0, none,
       Succeeded({{PROG_RANGE, 70},
                  {PROG_UPLOAD_PHASE, 1},
                  {PROG_UPLOAD_POS, 0},
                  {PROG_UPLOAD_POS, 32},
                  {PROG_UPLOAD_POS, 64},
                  {PROG_UPLOAD_POS, 70}}),
       [](Memory eeprom, Memory) { return Stamped(Slice(eeprom, 0x104, 66)); }},
      // The active page from the header; the raw file carries that header pointed at Page_0.
      {"EepromActivePageRaw", kEepromBridge, FwWorker::BootUploadEeprom, 0xFFFF, 33, 1,
       [](std::span<uint8_t> eeprom, std::span<uint8_t>) { eeprom[1] = 0x08; },
       Succeeded({{PROG_RANGE, 33},
                  {PROG_UPLOAD_PHASE, 1},
                  {PROG_UPLOAD_POS, 0},
                  {PROG_UPLOAD_POS, 32},
                  {PROG_UPLOAD_POS, 33}}),
       [](Memory eeprom, Memory) {
         // Address 0xFFFF asks for the active page, and header byte 1, set to 0x08, puts that page
         // at 0x800. The file is the 4 header bytes plus 29 bytes from 0x804, which makes the 33
         // requested.
         Bytes file = Slice(eeprom, 0, 4);
         file[1] = 0x00;
         const Bytes data = Slice(eeprom, 0x804, 29);
         file.insert(file.end(), data.begin(), data.end());
         return file;
       },
       false},
      {"FlashActivePage1", kFlashBridge, FwWorker::BootUploadFlash, 0xFFFF, 0x200, 0,
       [](std::span<uint8_t>, std::span<uint8_t> flash) { flash[1] = 0x58; },
       Succeeded({{PROG_RANGE, 0x200}, {PROG_UPLOAD_PHASE, 1}}),
       [](Memory, Memory flash) { return FlashBootFile(flash, 0x5800, 0x2000, 0x200); }},
      {"FlashPage0FromAddress", kFlashBridge, FwWorker::BootUploadFlash, 0, 0x180, 0, none,
       Succeeded({{PROG_RANGE, 0x180}, {PROG_UPLOAD_PHASE, 0}}),
       [](Memory, Memory flash) { return FlashBootFile(flash, 0x5000, 0x1000, 0x180); }},
      {"FlashRaw", kFlashBridge, FwWorker::BootUploadFlashRaw, 0x1234, 10, 1, none,
       Succeeded({{PROG_RANGE, 0xFFFF}, {PROG_UPLOAD_PHASE, 0}}),
       [](Memory, Memory flash) { return Slice(flash, 0, 65536); }, false},
      // The last four bytes of the range are not in the file.
      {"Slot", kFlashBridge, FwWorker::FlashSlotUpload, 0x3000, 0x100, 0, slotted,
       Succeeded({{PROG_RANGE, 0x100}, {PROG_RANGE, 0xFF}, {PROG_UPLOAD_PHASE, 0}}),
       [](Memory, Memory flash) { return Stamped(Slice(flash, 0x3000, 0xFC)); }},
      {"SlotRaw", kFlashBridge, FwWorker::FlashSlotUploadRaw, 0x3000, 0x101, 1, slotted,
       Succeeded({{PROG_RANGE, 0x101}, {PROG_RANGE, 0x100}, {PROG_UPLOAD_PHASE, 0}}),
       [](Memory, Memory flash) { return Slice(flash, 0x3000, 0x101); }, false},
      {"TwoImageSmall", kFlashBridge, FwWorker::TwoImageUpload, 0x100, 0x300, 0, none,
       TwoImageSucceeded({{PROG_RANGE, 0x300}, {PROG_UPLOAD_PHASE, 0}}, 0x300),
       [](Memory, Memory flash) { return Stamped(Slice(flash, 0x100, 0x300)); }},
      // Above 64 KiB the address is not used: the combined image starts at 0.
      {"TwoImageChunked", kFlashBridge, FwWorker::TwoImageUpload, 0x40000, 70000, 0, none,
       TwoImageSucceeded(
           {{PROG_RANGE, 70000}, {PROG_UPLOAD_PHASE, 0}, {PROG_RANGE, 65536}, {PROG_RANGE, 65536}},
           70000),
       [](Memory, Memory flash) { return Stamped(Slice(flash, 0, 70000)); }},
      // The largest: every byte of it from the flash, none left zero.
      {"TwoImageLargest", kFlashBridge, FwWorker::TwoImageUpload, 0, 262140, 0, none,
       TwoImageSucceeded({{PROG_RANGE, 262140},
                          {PROG_UPLOAD_PHASE, 0},
                          {PROG_RANGE, 65536},
                          {PROG_RANGE, 65536},
                          {PROG_RANGE, 65536},
                          {PROG_RANGE, 65536}},
                         262140),
       [](Memory, Memory flash) { return Stamped(Slice(flash, 0, 262140)); }},
  };
}

// Shared setup for the successful and the refused uploads. It sets g_fwJobState directly and runs
// a worker by itself, so the checks made by fwjob_StartUpload do not come into play in those
// tests.
class UploadWorkersTest : public fwjob_test::WorkerTest {
 protected:
  // Fills both memories with a pattern, lets the case put its headers in, and points the upload
  // at a file that already holds something.
  template <typename Case>
  void Prepare(const Case& c) {
    // The device comes first because Eeprom() and Flash() are its memories. The headers go in
    // after the pattern, which would otherwise overwrite them.
    Attach({c.device});
    const Bytes eeprom = Pattern(Eeprom().size(), 0x31);
    const Bytes flash = Pattern(Flash().size(), 0x57);
    std::copy(eeprom.begin(), eeprom.end(), Eeprom().begin());
    std::copy(flash.begin(), flash.end(), Flash().begin());
    c.prepare(Eeprom(), Flash());
    g_fwJobState.uploadAddress = c.address;
    g_fwJobState.uploadSize = c.size;
    g_fwJobState.uploadFlag = c.flag;
    testing_support::WriteFileBytes(Path("up.bin"), kOldFile);
    SetUploadPath(Path("up.bin"));
  }
  // Counts the entries directly in the test's folder, so a forgotten temporary file raises the
  // number. The default-made iterator marks the end.
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }
};

class UploadSequenceTest : public UploadWorkersTest,
                           public testing::WithParamInterface<UploadCase> {};

TEST_P(UploadSequenceTest, PostsItsSequenceAndWritesTheMemoryIntoTheFile) {
  const UploadCase& c = GetParam();
  Prepare(c);
  Run(c.worker);
  EXPECT_EQ(Messages(), c.posted);
  const Bytes file = testing_support::ReadFileBytes(Path("up.bin"));
  // Compared inside EXPECT_TRUE so that a mismatch reports the size and not up to 262144 bytes of
  // content.
  EXPECT_TRUE(file == c.file(Eeprom(), Flash())) << "file of " << file.size() << " bytes";
  if (c.checksummed) {
    EXPECT_TRUE(fwjob_CheckFile(Path("up.bin").string().c_str()));
  }
  EXPECT_EQ(FilesInDir(), 1u) << "nothing but the file is left in its folder";
}

// The row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, UploadSequenceTest, testing::ValuesIn(UploadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Like UploadCase without expectations, since every refused upload must end the same way.
struct RefusedCase {
  const char* name;
  const char* device;
  FwWorker worker;
  uint32_t address;
  uint32_t size;
  uint8_t flag;
  std::function<void(std::span<uint8_t> eeprom, std::span<uint8_t> flash)> prepare;
};

// Most size rows lie one past a limit: 0x40001 over 0x40000, and 262141 over 262140. The address
// rows start in range but run out of it: a page at 0xFF00 plus 0x200 ends at 0x10100, past 16
// bits, and 0xFFFF00 plus 0x200 ends past 24 bits. Size 3 cannot even hold the four checksum
// bytes.
std::vector<RefusedCase> RefusedCases() {
  const auto none = [](std::span<uint8_t>, std::span<uint8_t>) {};
  const auto slotted = [](std::span<uint8_t>, std::span<uint8_t> flash) { flash[7] = 0x26; };
  return {
      {"SlotHeaderMissing", kFlashBridge, FwWorker::FlashSlotUpload, 0, 64, 0, none},
      {"SlotRawHeaderMissing", kFlashBridge, FwWorker::FlashSlotUploadRaw, 0, 64, 1, none},
      {"EepromNoRoomForChecksum", kEepromBridge, FwWorker::BootUploadEeprom, 0, 3, 0, none},
      {"EepromPastWordAddress", kEepromBridge, FwWorker::BootUploadEeprom, 0xFFFF, 0x200, 0,
       [](std::span<uint8_t> eeprom, std::span<uint8_t>) { eeprom[1] = 0xFF; }},
      {"EepromOverImage", kEepromBridge, FwWorker::BootUploadEeprom, 0, 0x40001, 0, none},
      {"FlashOverImage", kFlashBridge, FwWorker::BootUploadFlash, 0, 0x40001, 0, none},
      {"FlashPastAddressSpace", kFlashBridge, FwWorker::BootUploadFlash, 0xFFFFF000, 0x100, 0,
       none},
      {"SlotOverLimit", kFlashBridge, FwWorker::FlashSlotUpload, 0, 0x40001, 0, slotted},
      {"SlotRawEmpty", kFlashBridge, FwWorker::FlashSlotUploadRaw, 0, 0, 1, slotted},
      {"SlotPastAddressSpace", kFlashBridge, FwWorker::FlashSlotUploadRaw, 0xFFFF00, 0x200, 1,
       slotted},
      {"TwoImageOverBuffer", kFlashBridge, FwWorker::TwoImageUpload, 0, 262141, 0, none},
      {"TwoImagePastAddressSpace", kFlashBridge, FwWorker::TwoImageUpload, 0xFFFF00, 0x200, 0,
       none},
  };
}

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class UploadRefusedTest : public UploadWorkersTest,
                          public testing::WithParamInterface<RefusedCase> {};

// Sizes and addresses that the buffers or the memory's address space cannot take, and a flash
// without slots: refused before anything is read into a buffer, and the old file stays.
TEST_P(UploadRefusedTest, EndsWithAccessFailureAndKeepsTheOldFile) {
  Prepare(GetParam());
  Run(GetParam().worker);
  // The failure is the only message: no range or phase comes before it, and no elapsed time after
  // it.
  EXPECT_EQ(Messages(), (std::vector<Posted>{{PROG_ACCESS_FAIL, 0}}));
  EXPECT_EQ(testing_support::ReadFileBytes(Path("up.bin")), kOldFile);
}

INSTANTIATE_TEST_SUITE_P(Table, UploadRefusedTest, testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadWorkersTest, AFileThatCannotBeWrittenEndsWithWriteFailureAndLeavesNothing) {
  Attach({kFlashBridge});
  Flash()[7] = 0x26;
  std::filesystem::create_directory(Path("taken"));
  // Two ways for the write to fail: the parent folder does not exist, or the target name belongs
  // to a directory.
  for (const auto& target : {Path("missing") / "up.bin", Path("taken")}) {
    SCOPED_TRACE(target.string());
    window.Clear();
    g_fwJobState.uploadAddress = 0;
    g_fwJobState.uploadSize = 64;
    SetUploadPath(target);
    Run(FwWorker::FlashSlotUpload);
    // The flash has been read by now, so the range and phase messages are out before the failure.
    // Neither PROG_UPLOAD_OK nor PROG_ELAPSED follows.
    EXPECT_EQ(Messages(), (std::vector<Posted>{{PROG_RANGE, 64},
                                               {PROG_RANGE, 63},
                                               {PROG_UPLOAD_PHASE, 0},
                                               {PROG_FILE_WRITE_FAIL, 0}}));
    EXPECT_TRUE(std::filesystem::is_directory(Path("taken")));
    // The one entry is the directory "taken" itself.
    EXPECT_EQ(FilesInDir(), 1u) << "no temporary file left behind";
  }
}

// The start operation keeps every upload within its worker's buffer.
TEST_F(UploadWorkersTest, StartRefusesSizesOverTheWorkersBuffer) {
  Attach({kFlashBridge});
  ASSERT_EQ(fwjob_OpenDevice(), 1);
  Flash()[7] = 0x26;
  struct Case {
    uint8_t kind;
    uint32_t size;
    bool accepted;
  };
  // Each kind is tried at its limit and one past it. The two-image limit is four lower because its
  // checksum comes on top: 262140 + 4 is 0x40000. With 0xFFFFFFFF, adding those four bytes in 32
  // bits would wrap round to 3, which must not pass as a small size.
  const Case cases[] = {
      {FW_JOB_BOOT, 0x40000, true},          {FW_JOB_BOOT, 0x40001, false},
      {FW_JOB_FLASH_SLOT, 0x40000, true},    {FW_JOB_FLASH_SLOT, 0x40001, false},
      {FW_JOB_TWO_IMAGE, 262140, true},      {FW_JOB_TWO_IMAGE, 262141, false},
      {FW_JOB_TWO_IMAGE, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " size " << c.size);
    // Forgets the previous round's messages and boxes, so that the checks below see this case
    // only.
    window.Clear();
    FwUploadRequest request;
    request.hWnd = &window;
    request.kind = c.kind;
    request.size = c.size;
    std::string error;
    ASSERT_TRUE(request.SetPath(Path("up.bin").string(), &error)) << error;

    const std::shared_ptr<port::Thread> thread = fwjob_StartUpload(request);
    // A refusal shows in three ways: no thread is returned, exactly one message box appears, and
    // no worker stays registered in the shared state.
    if (!c.accepted) {
      EXPECT_EQ(thread, nullptr);
      EXPECT_EQ(window.MessageBoxes(),
                (std::vector<testing_support::ShownMessageBox>{
                    {"Wrong Firmware Upload Size or Address!", "Firmware Upload", port::kMbOk}}));
      EXPECT_FALSE(g_fwJobState.worker);
      continue;
    }
    // Must stop the test here when it fails, because the next line uses the pointer.
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(thread->Wait(60000));
    EXPECT_EQ(Verdict(), PROG_UPLOAD_OK);
    EXPECT_TRUE(fwjob_CheckFile(Path("up.bin").string().c_str()));
  }
  fwjob_CloseDevice();
}

}  // namespace
