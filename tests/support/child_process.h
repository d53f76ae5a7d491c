// Runs a program as a child process with empty standard input and collects both output streams.
// One implementation per operating system (child_process_posix.cc, child_process_win32.cc).
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ChildResult {
  int status = -1;  // exit status; -1 when it did not exit normally within the time limit
  std::string out;
  std::string err;
};

// Starts program with args (the program's own name is not among them) and waits for it; a run
// that takes longer than timeout_ms is killed. Output comes back byte for byte as written.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     int timeout_ms);

}  // namespace testing_support
