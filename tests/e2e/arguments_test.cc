// Arguments reach the program as they were given: on Windows each one is quoted into a single
// command line that the program's C runtime splits again.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pelirow_process.h"

namespace e2e {
namespace {

TEST(ArgumentsTest, ReachTheProgramUnchanged) {
  ASSERT_FALSE(PelirowPath().empty()) << "PELIROW_BIN_DIR is not set (run through ctest)";
  // The program names a word it does not know as a command, so it shows what it was given.
  const char* const words[] = {
      "plain",
      "two words",
      "tab\there",
      "say \"hi\"",
      "ends in a backslash\\",
      "dir\\sub\\",
      "backslashes\\\\\" before a quote",
      "\"",
      "\\\\server\\share with space\\",
  };
  for (const std::string word : words) {
    SCOPED_TRACE(word);
    const ProcessResult run = RunPelirow({word});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "pelirow: unknown command '" + word + "'\nRun with --help for more information.\n");
  }
}

}  // namespace
}  // namespace e2e
