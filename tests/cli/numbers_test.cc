#include "cli/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace cli {
namespace {

struct NumberCase {
  const char* text;
  uint64_t min, max;
  std::optional<uint64_t> value;
  const char* error_part;  // for a refusal: part of the message
};

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

TEST(ParseNumber, DecimalOrHexWithinRange) {
  const NumberCase cases[] = {
      {"0", 0, 255, 0, ""},
      {"255", 0, 255, 255, ""},
      {"010", 0, 255, 10, ""},  // not octal
      {"0x10", 0, 255, 16, ""},
      {"0XaF", 0, 255, 0xAF, ""},
      {"0x000000ff", 0, 255, 255, ""},
      {"18446744073709551615", 0, kU64Max, kU64Max, ""},
      {"0xffffffffffffffff", 0, kU64Max, kU64Max, ""},
      {"256", 0, 255, std::nullopt, "'256' is out of range (0 to 255)"},
      {"0x100", 0, 255, std::nullopt, "'0x100' is out of range (0x0 to 0xff)"},
      {"0", 1, 4, std::nullopt, "out of range (1 to 4)"},
      {"18446744073709551616", 0, kU64Max, std::nullopt, "out of range"},
      {"0x10000000000000000", 0, kU64Max, std::nullopt, "out of range"},
      {"", 0, 255, std::nullopt, "'' is not a number"},
      {"0x", 0, 255, std::nullopt, "'0x' is not a number"},
      {"-1", 0, 255, std::nullopt, "not a number"},
      {"+1", 0, 255, std::nullopt, "not a number"},
      {" 1", 0, 255, std::nullopt, "not a number"},
      {"1 ", 0, 255, std::nullopt, "not a number"},
      {"12a", 0, 255, std::nullopt, "not a number"},
      {"0x1g", 0, 255, std::nullopt, "not a number"},
      {"99999999999999999999z", 0, kU64Max, std::nullopt, "not a number"},
      {"1e3", 0, 5000, std::nullopt, "not a number"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(ParseNumber(c.text, c.min, c.max, &error), c.value);
    if (!c.value) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    }
  }
}

TEST(FormatHex, PadsToTheGivenDigits) {
  EXPECT_EQ(FormatHex(0xCBF43926, 8), "0xcbf43926");
  EXPECT_EQ(FormatHex(0x5, 2), "0x05");
  EXPECT_EQ(FormatHex(0x12345, 2), "0x12345");
  EXPECT_EQ(FormatHex(0, 0), "0x0");
}

}  // namespace
}  // namespace cli
