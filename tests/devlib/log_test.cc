/*
 * Formatted log lines go to whichever sink is installed, and nowhere when there is none;
 * installing returns the sink it replaces, so a caller can put it back.
 */
#include "devlib/base/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devlib {
namespace {

using ::testing::ElementsAre;

class RecordingSink final : public LogSink {
 public:
  // Stores a copy, since the viewed text need not outlive the call.
  void Write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

TEST(LogHook, RoutesFormattedLinesToTheInstalledSinkOnly) {
  Log("discarded %d\n", 1);  // no sink: nothing to see, nothing to crash

  RecordingSink sink;
  LogSink* previous = InstallLogSink(&sink);
  EXPECT_EQ(previous, nullptr);
  Log("%s unknown string type\n", "Pvc2_SetUSBString");
  Log("hid %02X len=%u", 0x87, 9u);
  const std::string long_text(1000, 'x');  // past any fixed buffer
  Log("<%s>", long_text.c_str());
  // This also takes the local sink out before it goes out of scope.
  EXPECT_EQ(InstallLogSink(previous), &sink);
  Log("after %d", 2);

  EXPECT_THAT(sink.lines, ElementsAre("Pvc2_SetUSBString unknown string type\n", "hid 87 len=9",
                                      "<" + long_text + ">"));
}

}  // namespace
}  // namespace devlib
