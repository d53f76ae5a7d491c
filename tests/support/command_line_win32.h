// The command line of a Windows child process: each argument quoted so that the C runtime's
// parser (and CommandLineToArgvW) hands it back unchanged.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

std::wstring WindowsCommandLine(const std::vector<std::wstring>& args);

}  // namespace testing_support
