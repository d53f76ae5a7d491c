// `pelirow download` run as a program against emulated bridges: the memory images it leaves,
// what it prints, the page-alternating form, and the write protection around it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/job_fixture.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// std::regex, not MatchesRegex: GoogleTest's own regular expressions on Windows have no
// bracket expressions.
MATCHER_P(WholeMatch, pattern, "matches " + std::string(pattern)) {
  return std::regex_match(arg, std::regex(pattern));
}

const std::string kDownloadOutput =
    "Erase all EEPROM content, please wait ...\n"
    "Download Firmware to EEPROM Page_0.\n"
    "Validate Firmware in EEPROM Page_0.\n"
    "Firmware Download/Validate Success.\n"
    "device 0 1209:0001: PASS\n"
    "PASS\n";

// An EEPROM in its write cycle acknowledges nothing, and every transfer into the cycle is
// retried: the slower timing needs about a hundredth of the retries of the default one.
const std::string kEepromDevice = "hid,timing=usb-fs";

class DownloadTest : public JobTest {};

TEST_F(DownloadTest, EepromHoldsTheImageBehindAnErasedLayoutAndItsHeader) {
  const struct {
    int layout;
    int setting;
    size_t size;
    size_t capacity;
    uint8_t flags;
  } cases[] = {
      {1, 1, 4096, 4096, 0x01},    // the defaults, the layout's largest image
      {0, 6, 2048, 4096, 0x04},    // two pages: the erase still covers both
      {5, 5, 33, 16384, 0x07},     // bit 1 added for layouts 5, 7, 8
      {8, 7, 20480, 32768, 0x05},  // ... unless the setting has it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("layout " + std::to_string(c.layout));
    SetEeprom(Pattern(kEepromBytes, 1));
    const Bytes image = Firmware(c.size, 2);
    const ProcessResult run =
        Run(kEepromDevice, {"download", Write("fw.bin", image), "--layout",
                            std::to_string(c.layout), "--setting", std::to_string(c.setting)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kDownloadOutput);
    EXPECT_EQ(run.err, "");

    Bytes expected = Pattern(kEepromBytes, 1);
    std::fill_n(expected.begin(), c.capacity, 0xFF);
    Put(expected, 0, image);
    Put(expected, 0, {0x26, 0x00, c.flags, 0x00});
    EXPECT_EQ(Difference(Eeprom(), expected), "");
  }
}

TEST_F(DownloadTest, FlashHoldsTheBootLayout) {
  SetFlash(Pattern(kFlashBytes, 1));
  const Bytes image = Firmware(4096, 3);
  const ProcessResult run = Run(
      "hid,boot=flash", {"download", Write("fw.bin", image), "--layout", "5", "--setting", "5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kDownloadOutput);

  Bytes expected = Pattern(kFlashBytes, 1);
  std::fill_n(expected.begin(), 0x10000, 0xFF);
  Put(expected, 0x5000, image);
  Put(expected, 0x1000, Bytes(image.begin() + 0x54, image.begin() + 0x154));
  Put(expected, 0x0000, {0x26, 0x50, 0x05, 0x00});  // a flash header never gets flag bit 1
  EXPECT_EQ(Difference(Flash(), expected), "");
}

TEST_F(DownloadTest, PageDownloadWritesTheInactivePageAndSwitches) {
  const struct {
    const char* device;
    size_t base;          // where Page_0's image lies
    uint8_t selector[2];  // header byte 1 for Page_0 and Page_1
  } cases[] = {
      {kEepromDevice.c_str(), 0x0000, {0x00, 0x08}},
      {"hid,boot=flash", 0x5000, {0x50, 0x58}},
  };
  constexpr size_t kPage1 = 0x800;  // layout 0
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    SetEeprom(Pattern(kEepromBytes, 1));
    SetFlash(Pattern(kFlashBytes, 1));
    const auto memory = [&] { return c.base == 0 ? Eeprom() : Flash(); };
    const auto page = [&] { return Run(c.device, {"page", "get"}).out; };
    // The image body: a page-alternating download puts the old header in front of it.
    const auto body = [&](size_t at) {
      const Bytes bytes = memory();
      return Bytes(bytes.begin() + static_cast<ptrdiff_t>(at + 4),
                   bytes.begin() + static_cast<ptrdiff_t>(at + 2048));
    };
    const Bytes a = Firmware(2048, 4);
    const Bytes b = Firmware(2048, 5);
    const Bytes c_image = Firmware(2048, 6);

    ASSERT_EQ(Run(c.device, {"download", Write("a.bin", a), "--layout", "0"}).status, 0);
    EXPECT_EQ(page(), "0\n");

    ProcessResult run = Run(c.device, {"download", "--page", Write("b.bin", b), "--layout", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Download Firmware to EEPROM Page_1.\nValidate Firmware in EEPROM Page_1.\n"
              "Firmware Download/Validate Success.\ndevice 0 1209:0001: PASS\nPASS\n");
    EXPECT_EQ(memory()[1], c.selector[1]);
    EXPECT_EQ(page(), "1\n");
    EXPECT_TRUE(body(c.base + kPage1) == Bytes(b.begin() + 4, b.end()));
    EXPECT_TRUE(body(c.base) == Bytes(a.begin() + 4, a.end()));

    run = Run(c.device, {"download", "--page", Write("c.bin", c_image), "--layout", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Download Firmware to EEPROM Page_0."));
    EXPECT_EQ(memory()[0], 0x26);
    EXPECT_EQ(memory()[1], c.selector[0]);
    EXPECT_EQ(page(), "0\n");
    EXPECT_TRUE(body(c.base) == Bytes(c_image.begin() + 4, c_image.end()));
    EXPECT_TRUE(body(c.base + kPage1) == Bytes(b.begin() + 4, b.end()));

    // The same switch by hand, through the memory's protection.
    run = Run(c.device, {"page", "set", "0", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(memory()[1], c.selector[1]);
    EXPECT_EQ(page(), "1\n");
  }
}

// A page download on a single-page layout has no old image to keep: it says so first.
TEST_F(DownloadTest, ASinglePagePageDownloadSaysItKeepsNoOldImage) {
  SetEeprom(Pattern(kEepromBytes, 1));
  const ProcessResult run = Run(
      kEepromDevice, {"download", "--page", "--layout", "1", Write("fw.bin", Firmware(512, 3))});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("layout 1 has a single page: the page download rewrites it in "
                                 "place and keeps no old image meanwhile"));
}

// A header without the boot signature selects no page, whatever its byte 1 says.
TEST_F(DownloadTest, PageGetNamesOnlyAPageAValidHeaderSelects) {
  const struct {
    const char* device;
    Bytes header;
    const char* out;  // "" when there is no valid page
  } cases[] = {
      {"hid", {0x26, 0x00, 0x01, 0x00}, "0\n"},
      {"hid", {0x26, 0x08, 0x01, 0x00}, "1\n"},
      {"hid,boot=flash", {0x26, 0x50, 0x05, 0x00}, "0\n"},
      {"hid", {0xFF, 0xFF, 0xFF, 0xFF}, ""},  // erased
      {"hid", {0x00, 0x00, 0x01, 0x00}, ""},  // a single-page download cut short
      {"hid,boot=flash", {0x5A, 0x58, 0x05, 0x00}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.header[0]));
    Bytes memory = Pattern(std::string(c.device) == "hid" ? kEepromBytes : kFlashBytes, 2);
    Put(memory, 0, c.header);
    (std::string(c.device) == "hid" ? SetEeprom(memory) : SetFlash(memory));
    const ProcessResult run = Run(c.device, {"page", "get"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, *c.out == '\0' ? 1 : 0) << run.err;
    if (*c.out == '\0') {
      EXPECT_THAT(run.err, HasSubstr("no valid page"));
    }
  }
}

TEST_F(DownloadTest, PageSetRefusesASinglePageLayout) {
  SetEeprom(Pattern(kEepromBytes, 1));
  const ProcessResult run = Run("hid", {"page", "set", "1", "1"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("layout 1 has a single page"));
  EXPECT_TRUE(Eeprom() == Pattern(kEepromBytes, 1));
}

TEST_F(DownloadTest, WriteProtectionIsSetAgainWhateverBecameOfTheJob) {
  const Bytes good = Firmware(1024, 7);
  Bytes bad = good;
  bad[100] ^= 1;
  const struct {
    const char* name;
    const char* settings;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"pass", "", {"download", Write("good.bin", good)}, 0},
      {"page download", "", {"download", "--page", Write("good.bin", good)}, 0},
      {"read-back difference", ",corrupt-reads", {"download", Write("good.bin", good)}, 1},
      {"access failure", ",eeprom-stuck", {"download", Write("good.bin", good)}, 1},
      {"refused start", "", {"download", Write("bad.bin", bad)}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--trace", Path("trace.txt")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult run = Run(kEepromDevice + c.settings, args);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::vector<uint8_t> writes = GpioWrites(Text("trace.txt"));
    if (c.status == 2) {
      EXPECT_TRUE(writes.empty()) << "a refused job lifts nothing";
      continue;
    }
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes.front() & 0x80, 0) << "released before the start";
    EXPECT_EQ(writes.back() & 0x80, 0x80) << "set again at the end";
  }
}

TEST_F(DownloadTest, APassWhoseProtectionCannotBeSetAgainFails) {
  // The device goes away after the job, during the restore's register read or its write: the
  // run's last transfers are the restore's read (4 of them, with the chip id) and write (2).
  const std::string image = Write("fw.bin", Firmware(256, 9));
  const std::string& device = kEepromDevice;
  ASSERT_EQ(Run(device, {"--trace", Path("trace.txt"), "download", image}).status, 0);
  const size_t transfers = Lines(Text("trace.txt")).size();
  const struct {
    size_t unplug_after;
    const char* status;
  } cases[] = {
      {transfers - 4, "GPIO Read Error..."},
      {transfers - 1, "GPIO Write Error..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const ProcessResult run =
        Run(device + ",unplug-after=" + std::to_string(c.unplug_after), {"download", image});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Erase all EEPROM content, please wait ...\n"
              "Download Firmware to EEPROM Page_0.\n"
              "Validate Firmware in EEPROM Page_0.\n"
              "Firmware Download/Validate Success.\n" +
                  std::string(c.status) + "\ndevice 0 1209:0001: PASS " + c.status + "\nPASS\n");
    EXPECT_THAT(run.err, HasSubstr("the write protection is not set again"));
  }
}

// A device whose boot source cannot be read is not guessed to boot from EEPROM: the job names
// it NG and writes nothing to it.
TEST_F(DownloadTest, AnUnknownBootSourceWritesNothing) {
  SetEeprom(Pattern(kEepromBytes, 4));
  SetFlash(Pattern(kFlashBytes, 4));
  const ProcessResult run = Run("uvc-zekta", {"download", Write("fw.bin", Firmware(1024, 4))});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_THAT(run.out, ::testing::EndsWith(": NG EEPROM Access Failure.\nNG\n"));
  EXPECT_TRUE(Eeprom() == Pattern(kEepromBytes, 4));
  EXPECT_TRUE(Flash() == Pattern(kFlashBytes, 4));
}

TEST_F(DownloadTest, JsonGivesOneObject) {
  const Bytes image = Firmware(1024, 8);
  const struct {
    const char* device;
    std::vector<std::string> args;
    int status;
    const char* json;
  } cases[] = {
      {kEepromDevice.c_str(),
       {"download", Write("fw.bin", image)},
       0,
       R"(\{"verdict":"PASS","status":"Firmware Download/Validate Success\.","bytes":1024,"ms":[1-9][0-9]*,"devices":\[\{"index":0,"vid":4617,"pid":1,"verdict":"PASS","status":"Firmware Download/Validate Success\."\}\]\})"},
      // Every transfer fails for 3000 ms (on the slower timing, to keep the retries few).
      {"hid,eeprom-stuck,timing=usb-fs",
       {"download", Write("fw.bin", image)},
       1,
       R"(\{"verdict":"NG","status":"EEPROM Access Failure\.","bytes":4096,"ms":0,"devices":\[\{"index":0,"vid":4617,"pid":1,"verdict":"NG","status":"EEPROM Access Failure\."\}\]\})"},
      {"hid",
       {"upload", Path("up.bin"), "--size", "1024"},
       0,
       R"(\{"verdict":"PASS","status":"Firmware Upload Success\.","bytes":1024,"ms":[0-9]+,"devices":\[\{"index":0,"vid":4617,"pid":1,"verdict":"PASS","status":"Firmware Upload Success\."\}\]\})"},
      // A final code without a text: the last status stands, the verdict is NG.
      {"hid,boot=flash,corrupt-reads",
       {"two-image", Write("fw.bin", image)},
       1,
       R"(\{"verdict":"NG","status":"Download Firmware to EEPROM Page_0\.","bytes":[0-9]+,"ms":0,"devices":\[\{"index":0,"vid":4617,"pid":1,"verdict":"NG","status":"Flash Verify Failure\."\}\]\})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult run = Run(c.device, args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(Lines(run.out), ElementsAre(WholeMatch(c.json)));
  }
}

}  // namespace
}  // namespace e2e
