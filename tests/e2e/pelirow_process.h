// Runs the real pelirow binary, which CTest points to with PELIROW_BIN_DIR.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace e2e {

using ProcessResult = testing_support::ChildResult;

// The binary's path, or an empty string when PELIROW_BIN_DIR is not set.
std::string PelirowPath();

// Runs pelirow with args, standard input empty, and collects both output streams. A run that
// takes longer than timeout_ms is killed.
ProcessResult RunPelirow(const std::vector<std::string>& args, int timeout_ms = 20000);

}  // namespace e2e
