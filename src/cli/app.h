// The pelirow command, runnable in-process.
#pragma once

namespace cli {

// Runs one command line; returns the process exit status.
int Run(int argc, char** argv);

}  // namespace cli
