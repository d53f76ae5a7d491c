// `info` on emulated generation-1 bridges whose memories hold a configuration page: where each
// value comes from by chip version and boot source, the JSON form, and a failed query.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/app.h"
#include "cli/exit_status.h"
#include "support/temp_dir.h"

namespace cli {
namespace {

using ::testing::HasSubstr;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr uint32_t kPage = 0x10;  // the EEPROM's configuration page
constexpr uint32_t kBase = kPage * 256 + 0x54;

struct Memory {
  std::vector<uint8_t> bytes;
  void Put(uint32_t at, std::initializer_list<uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + at);
  }
  // A USB string descriptor (length, 3, UTF-16LE) at B + offset.
  void PutString(uint8_t offset, std::u16string_view text) {
    uint32_t at = kBase + offset;
    bytes[at++] = static_cast<uint8_t>(2 * text.size() + 2);
    bytes[at++] = 3;
    for (const char16_t unit : text) {
      bytes[at++] = static_cast<uint8_t>(unit);
      bytes[at++] = static_cast<uint8_t>(unit >> 8);
    }
  }
};

// EEPROM: each way to the version finds other bytes, so the output tells which way was taken.
Memory Eeprom() {
  Memory eeprom{std::vector<uint8_t>(32 * 1024, 0xFF)};
  eeprom.Put(0, {0x26, kPage, 0x01, 0x00});
  eeprom.Put(kPage * 256 + 0x154, {0x01, 0x2A, 0x5A});  // version of older chips, config byte
  eeprom.Put(kPage * 256 + 0x32, {0x40});               // from chip version 0xA0: an offset
  eeprom.Put(kPage * 256 + 0x42, {0x03, 0x07});         // to the version
  eeprom.Put(0x164, {23, 12, 25, 10, 30, 15, 'P'});     // build time
  eeprom.Put(kBase + 0x12, {0x39});  // strings: type 0 slot 2, 1 slot 1, 2 slot 3
  eeprom.Put(kBase + 10 + 2, {0x6A});
  eeprom.Put(kBase + 10 + 4, {0x94});
  eeprom.Put(kBase + 10 + 6, {0xBE});
  eeprom.PutString(0x94, u"C\u00e1mara");
  eeprom.PutString(0x6A, u"Orvex");
  eeprom.PutString(0xBE, u"SN\U0001F600");
  return eeprom;
}

Memory Flash() {
  Memory flash{std::vector<uint8_t>(512 * 1024, 0xFF)};
  flash.Put(0, {0x26, 0x50, 0x01, 0x00});
  flash.Put(0x5154, {0x04, 0x10, 0xC3});
  return flash;
}

struct Result {
  int status;
  std::string out;
  std::string err;
};

class InfoCommand : public ::testing::Test {
 protected:
  InfoCommand() {
    WriteFileBytes(dir_.path() / "eeprom.bin", Eeprom().bytes);
    WriteFileBytes(dir_.path() / "flash.bin", Flash().bytes);
  }

  Result Info(const std::string& settings, bool json = false) {
    std::vector<std::string> args = {"--emulate",
                                     "hid," + settings + "state=" + dir_.path().string()};
    if (json) args.push_back("--json");
    args.push_back("info");
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::Run(args, out, err);
    return {status, out.str(), err.str()};
  }

 private:
  TempDir dir_;
};

TEST_F(InfoCommand, ShowsWhatTheBootMemoryHolds) {
  struct Case {
    const char* settings;
    const char* firmware;
    const char* header;
    const char* config;
    const char* chip;
  };
  // Strings and build time are always the EEPROM's.
  const Case cases[] = {
      {"", "v01.2A", "26 10 01 00", "0x5a", "0x90"},
      {"version=0xa0,", "v03.07", "26 10 01 00", "0x5a", "0xa0"},
      {"boot=flash,", "v04.10", "26 50 01 00", "0xc3", "0x90"},
      {"boot=flash,version=0xb0,", "v03.07", "26 50 01 00", "0xc3", "0xb0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const Result result = Info(c.settings);
    EXPECT_EQ(result.status, kExitOk) << result.err;
    EXPECT_EQ(result.out, std::string("firmware version: ") + c.firmware +
                              "\nboot header: " + c.header + "\nboot config: " + c.config +
                              "\nbuild time: 12/25/23 10:30:15 P"
                              "\nusb string 0: \"C\u00e1mara\""
                              "\nusb string 1: \"Orvex\""
                              "\nusb string 2: \"SN\U0001F600\""
                              "\nchip version: " +
                              c.chip + "\n");
  }
}

TEST_F(InfoCommand, JsonObject) {
  const Result result = Info("", true);
  EXPECT_EQ(result.status, kExitOk);
  EXPECT_EQ(result.out,
            "{\"firmware_version\":\"v01.2A\",\"boot_header\":\"26100100\",\"boot_config\":90,"
            "\"build_time\":\"12/25/23 10:30:15 P\",\"usb_string_0\":\"C\u00e1mara\","
            "\"usb_string_1\":\"Orvex\",\"usb_string_2\":\"SN\U0001F600\",\"chip_version\":144}\n");
}

// A generation-5 chip whose flash holds no configuration block has no version or strings to
// give: the lines say so, and a missing version fails the command.
TEST_F(InfoCommand, FailedQueriesShowAndAMissingVersionFails) {
  const Result result = Info("gen=5,");
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_THAT(result.out, HasSubstr("firmware version: (failed)\n"));
  EXPECT_THAT(result.out, HasSubstr("boot header: 26 10 01 00\n"));
  EXPECT_THAT(result.out, HasSubstr("usb string 1: (failed)\n"));
  EXPECT_THAT(result.err, HasSubstr("cannot read the firmware version"));
}

}  // namespace
}  // namespace cli
