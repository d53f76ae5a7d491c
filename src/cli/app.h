// The pelirow command, runnable in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Runs one command line (args without the program name), printing results on out and
// messages on err; returns the process exit status.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// main's form: the process's arguments and standard streams.
int Run(int argc, char** argv);

}  // namespace cli
