// A bash completion script for the command line, generated from the program's own commands and
// options so that it cannot drift from them.
#pragma once

#include <ostream>

namespace CLI {
class App;
}

namespace cli {

void WriteBashCompletion(const CLI::App& app, std::ostream& out);

}  // namespace cli
