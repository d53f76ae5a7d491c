// The command line's arguments in the ANSI code page: a character the code page lacks refuses the
// whole command line instead of reaching the program best-fitted as another name.
#include "platform/win32/program_arguments.h"

#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Win32ProgramArgumentsTest, SplitsAsWindowsDoesAndRefusesWhatTheCodePageLacks) {
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP();
  std::vector<std::string> args{"stale"};
  std::string error;
  ASSERT_TRUE(
      port::win32::ArgumentsOfCommandLine(LR"(pelirow.exe download "C:\fw dir\caf)"
                                          L"\u00e9.bin\" \"\" x",
                                          &args, &error));
  EXPECT_EQ(args, (std::vector<std::string>{"download", "C:\\fw dir\\caf\xe9.bin", "", "x"}));

  // U+0101 has no place in 1252; the C runtime would best-fit it to 'a'.
  EXPECT_FALSE(
      port::win32::ArgumentsOfCommandLine(L"pelirow.exe download \u0101.bin", &args, &error));
  EXPECT_TRUE(args.empty());
  EXPECT_EQ(error, "argument 2 has characters that the system's code page does not have");
}

}  // namespace
