// A generation-5 chip's configuration through the `pelirow` program: an image written by the
// two-image download carries the block `info` then shows, and the commands that change the block
// change nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devlib/base/chip.h"
#include "e2e/job_fixture.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

// Each run in these tests gets this device string; a fault is staged by appending its option to
// it.
constexpr char kGen5[] = "hid,gen=5,boot=flash";
// A combined image puts the boot code at 0x1000, so its block lies at 0x3000.
constexpr size_t kBlock = 0x3000;

// What one run writes into the emulated flash is still there for the next, so each test starts
// from the image that SetUp downloaded.
class Gen5ConfigTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    const ProcessResult run = Run(kGen5, {"two-image", Write("fw.bin", Gen5Firmware())});
    // A fatal failure in SetUp keeps the test body from running, so no test judges a flash that
    // was never written.
    ASSERT_EQ(run.status, 0) << run.err;
  }
};

TEST_F(Gen5ConfigTest, DownloadedImageNamesTheDeviceAndAStringChangesOnlyItsSlot) {
  ProcessResult info = Run(kGen5, {"info"});
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* line :
       {"firmware version: v01.07\n", "chip: VX3100\n", "chip kind: 1\n", "vid: 0x1209\n",
        "pid: 0x3100\n", "usb string 0: \"C\u00e1mara\"\n", "usb string 1: \"Orvex\"\n",
        "usb string 2: \"SN-0042\"\n", "fourth string: \"Fourth\"\n"}) {
    EXPECT_THAT(info.out, HasSubstr(line));
  }

  const Bytes before = Flash();
  // The new text has five characters against the seven of "SN-0042", so a leftover tail of the old
  // string counts in the comparison below as well.
  const ProcessResult set = Run(kGen5, {"usb-string", "set", "2", "SN-\u20ac9"});
  ASSERT_EQ(set.status, 0) << set.err;
  info = Run(kGen5, {"info"});
  EXPECT_THAT(info.out, HasSubstr("usb string 2: \"SN-\u20ac9\"\n"));
  EXPECT_THAT(info.out, HasSubstr("usb string 1: \"Orvex\"\n"));

  Bytes expected = before;
  // 0x3000 + 0x086 puts the slot of string 2 at 0x3086. The rest must equal the flash as it was,
  // so a store that erases or shifts a neighbour shows up here.
  PutString(expected, kBlock + 0x086, u"SN-\u20ac9");
  EXPECT_EQ(Difference(Flash(), expected), "");
}

TEST_F(Gen5ConfigTest, FlashThatReadsBackWrongFailsTheStore) {
  // The fault applies to this run alone, as SetUp wrote the image without it. A store that fails
  // on the device exits with 1, while the refused requests below exit with 2.
  const ProcessResult set =
      Run(std::string(kGen5) + ",corrupt-reads", {"usb-string", "set", "1", "Other"});
  EXPECT_EQ(set.status, 1);
  EXPECT_THAT(set.err, HasSubstr("cannot write USB string 1 (the flash did not read back what "
                                 "was written)"));
}

TEST_F(Gen5ConfigTest, RefusedRequestsChangeNothing) {
  // Taken once, ahead of the loop: a byte changed by one case would also fail the cases after it.
  const Bytes before = Flash();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"usb-string", "set", "0", std::string(31, 'x')},
       "TEXT has 31 characters; a generation-5 chip keeps at most 30"},
      {{"settings", "set",
        Write("bad.json", {'{', '"', 'v', 'i', 'd', '"', ':', '7', '0', '0', '0', '0', '}'})},
       "bad.json: \"vid\" is out of range (0 to 65535)"},
      {{"user-area", "write", "0x7f000", Write("two.bin", Bytes(0x1001, 1))},
       "runs past the end of the flash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProcessResult run = Run(kGen5, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(Difference(Flash(), before), "");
  }
}

TEST_F(Gen5ConfigTest, SettingsAndUserAreaRoundTrip) {
  const ProcessResult get = Run(kGen5, {"settings", "get", "--json"});
  ASSERT_EQ(get.status, 0) << get.err;
  std::string json = get.out;
  const std::string old_pid = "\"pid\":12544";
  // The position must exist before it is used, since replace() throws when handed npos. 12544 is
  // 0x3100, the pid of the downloaded image, and 12545 is the 0x3101 that `info` must show.
  ASSERT_NE(json.find(old_pid), std::string::npos) << json;
  json.replace(json.find(old_pid), old_pid.size(), "\"pid\":12545");
  const ProcessResult set =
      Run(kGen5, {"settings", "set", Write("s.json", Bytes(json.begin(), json.end()))});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_THAT(Run(kGen5, {"info"}).out, HasSubstr("pid: 0x3101\n"));

  // The code starts at 0x1000: offset 0xFF0 writes across the sector boundary at 0x2000.
  const Bytes before = Flash();
  const Bytes data = Pattern(0x20, 9);
  ASSERT_EQ(Run(kGen5, {"user-area", "write", "0xff0", Write("d.bin", data)}).status, 0);
  Bytes expected = before;
  // User area offset 0xFF0 is flash address 0x1000 + 0xFF0 = 0x1FF0, so 16 of the 32 bytes land on
  // each side of 0x2000.
  Put(expected, 0x1FF0, data);
  EXPECT_EQ(Difference(Flash(), expected), "");
  ASSERT_EQ(Run(kGen5, {"user-area", "read", "0xff0", "32", Path("r.bin")}).status, 0);
  EXPECT_EQ(Text("r.bin"), std::string(data.begin(), data.end()));
}

}  // namespace
}  // namespace e2e
