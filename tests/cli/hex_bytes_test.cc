#include "cli/hex_bytes.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(HexBytes, TwoDigitsPerByteInWireOrder) {
  struct Case {
    const char* text;
    std::optional<std::vector<uint8_t>> bytes;
    const char* error_part;
  };
  const Case cases[] = {
      {"-", std::vector<uint8_t>{}, ""},
      {"0010", std::vector<uint8_t>{0x00, 0x10}, ""},
      {"aBcDeF", std::vector<uint8_t>{0xAB, 0xCD, 0xEF}, ""},
      {"", std::nullopt, "use - for no bytes"},
      {"abc", std::nullopt, "odd number of hex digits"},
      {"0g", std::nullopt, "not a hex byte string"},
      {"00 10", std::nullopt, "not a hex byte string"},
      {"0x10", std::nullopt, "not a hex byte string"},
      {"--", std::nullopt, "not a hex byte string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(ParseHexBytes(c.text, &error), c.bytes);
    if (!c.bytes) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
  }
}

TEST(HexBytes, FormatsLowercaseWithSeparator) {
  const std::vector<uint8_t> bytes{0x00, 0xAB, 0x7F};
  EXPECT_EQ(FormatHexBytes(bytes), "00 ab 7f");
  EXPECT_EQ(FormatHexBytes(bytes, ""), "00ab7f");
  EXPECT_EQ(FormatHexBytes({}), "");
}

}  // namespace
}  // namespace cli
