// Runs the real pelirow binary, which CTest points to with PELIROW_BIN_DIR.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct ProcessResult {
  int status = -1;  // exit status; -1 when it did not exit normally within the time limit
  std::string out;
  std::string err;
};

// The binary's path, or an empty string when PELIROW_BIN_DIR is not set.
std::string PelirowPath();

// Runs pelirow with args, standard input empty, and collects both output streams. A run that
// takes longer than timeout_ms is killed.
ProcessResult RunPelirow(const std::vector<std::string>& args, int timeout_ms = 20000);

}  // namespace e2e
