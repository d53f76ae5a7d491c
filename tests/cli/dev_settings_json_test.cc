// The settings record as JSON: what `settings get --json` prints is what `settings set` takes,
// keys left out keep their values, and every kind of bad file is refused whole.
#include "cli/dev_settings_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace cli {
namespace {

using ::testing::HasSubstr;

devlib::DevSettings Record() {
  devlib::DevSettings settings{};
  std::strcpy(settings.ChipName, "VX3300");
  settings.ChipGen = 5;
  settings.ChipKind = 2;
  settings.Vid = 0x1209;
  settings.Pid = 0x3300;
  settings.FwVersion = 0x0107;
  std::strcpy(settings.String0, "C\xe1mara \x80");  // Windows-1252
  std::strcpy(settings.String1, "Orvex");
  settings.SettingWord4 = 0xFFFF;
  settings.SettingBytes[0] = 0xAB;
  settings.ExtSettings[29] = 0x01;
  return settings;
}

TEST(DevSettingsJson, PrintedRecordReadsBackAndPartialFilesKeepTheRest) {
  const devlib::DevSettings record = Record();
  const std::string json = DevSettingsJson(record);
  EXPECT_THAT(json, HasSubstr(R"("chip_name":"VX3300","chip_generation":5,"chip_kind":2,)"));
  EXPECT_THAT(json, HasSubstr("\"usb_string_0\":\"C\u00e1mara \u20ac\""));
  EXPECT_THAT(json, HasSubstr(R"("setting_bytes":"ab0000000000000000000000000000000000")"));

  devlib::DevSettings read{};
  std::strcpy(read.ChipName, "VX3300");
  read.ChipGen = 5;
  read.ChipKind = 2;
  std::string error;
  ASSERT_TRUE(ApplyDevSettingsJson(json, &read, &error)) << error;
  EXPECT_EQ(std::memcmp(&read, &record, sizeof read), 0);

  ASSERT_TRUE(ApplyDevSettingsJson("{ \"pid\": 4,\n \"fourth_string\": \"\\u00e9\\u20ac\" }", &read,
                                   &error))
      << error;
  EXPECT_EQ(read.Pid, 4);
  EXPECT_STREQ(read.String4, "\xe9\x80");
  EXPECT_EQ(read.Vid, 0x1209) << "left out, kept";
}

TEST(DevSettingsJson, BadFilesAreRefusedWholeWithAReason) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"pid": 5, "colour": 1})", "unknown key \"colour\""},
      {R"({"vid": "0x1209"})", "\"vid\" must be an integer"},
      {R"({"usb_string_1": 7})", "\"usb_string_1\" must be a string"},
      {R"({"vid": 65536})", "\"vid\" is out of range (0 to 65535)"},
      {R"({"setting_byte_2": -1})", "\"setting_byte_2\" is out of range (0 to 255)"},
      {R"({"pid": 1.5})", "must be a whole number"},
      {R"({"pid": 99999999999999999999})", "\"pid\" is out of range"},
      {R"({"pid": true})", "must be a string or an integer"},
      {R"({"pid": [1]})", "must be a string or an integer"},
      {R"({"usb_string_2": "0123456789012345678901234567890"})",
       "\"usb_string_2\" has 31 characters; the device keeps at most 30"},
      {R"({"usb_string_2": "snow \u2603"})", "characters the ANSI code page cannot hold"},
      {R"({"usb_string_2": "a\u0000b"})", "without NUL"},
      {R"({"setting_bytes": "abcd"})", "must be 18 bytes (36 hex digits), not 2"},
      {R"({"extended_settings": "xy"})", "\"extended_settings\": 'xy' is not a hex byte string"},
      {R"({"chip_kind": 1})", "\"chip_kind\" follows from the device's flash and cannot be set"},
      {R"({"chip_name": "VX3100"})", "the device has \"VX3300\""},
      {R"({"pid": 1, "pid": 2})", "line 1, column 12: key \"pid\" is given twice"},
      {"{\"pid\": 1,\n}", "line 2, column 1: expected a key in double quotes"},
      {R"({"pid": 1} {})", "unexpected text after the object"},
      {R"({"pid": 01})", "is not a JSON number"},
      {R"({"usb_string_1": "\ud800"})", "needs its low surrogate"},
      {"{\"usb_string_1\": \"\xff\"}", "not valid UTF-8"},
      {"[]", "expected '{'"},
      {"", "expected '{'"},
  };
  for (const auto& [json, message] : cases) {
    SCOPED_TRACE(json);
    devlib::DevSettings settings = Record();
    std::string error;
    EXPECT_FALSE(ApplyDevSettingsJson(json, &settings, &error));
    EXPECT_THAT(error, HasSubstr(message));
    const devlib::DevSettings unchanged = Record();
    EXPECT_EQ(std::memcmp(&settings, &unchanged, sizeof settings), 0);
  }
}

}  // namespace
}  // namespace cli
