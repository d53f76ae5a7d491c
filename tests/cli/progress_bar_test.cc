#include "cli/progress_bar.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(ProgressBarTest, ShowsTheShareDoneThePhaseTheBytesAndTheTime) {
  const std::string bar24 = "########################";
  const struct {
    ProgressBarState state;
    size_t width;
    std::string line;
  } cases[] = {
      {{"Download Firmware to EEPROM Page_0.", 2048, 4096, "4096 bytes", 1.25},
       100,
       "[############------------]  50%  Download Firmware to EEPROM Page_0.  4096 bytes  1.2 s"},
      // No range yet.
      {{"Erase all EEPROM content, please wait ...", 0, 0, "", 0},
       100,
       "[------------------------]   0%  Erase all EEPROM content, please wait ...  0.0 s"},
      // A flash erase counts sector addresses past its range.
      {{"", 0xF000, 0x1000, "", 2}, 100, "[" + bar24 + "] 100%    2.0 s"},
      {{"", -5, 100, "", 0}, 100, "[------------------------]   0%    0.0 s"},
      // A narrow terminal shortens the phase, never the numbers.
      {{"Validate Firmware in EEPROM Page_1.", 10, 10, "10 bytes", 0.5},
       60,
       "[" + bar24 + "] 100%  Validat...  10 bytes  0.5 s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatProgressBar(c.state, c.width), c.line);
    EXPECT_LE(FormatProgressBar(c.state, c.width).size(), c.width);
  }
}

}  // namespace
}  // namespace cli
