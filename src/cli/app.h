// The pelirow command, runnable in-process.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace cli {

// Runs one command line (args without the program name), printing results on out and
// messages on err; returns the process exit status.
// Tests add commands of their own with extra.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::span<const CommandEntry> extra = {});

// main's form: the process's arguments and standard streams.
int Run(int argc, char** argv);

}  // namespace cli
