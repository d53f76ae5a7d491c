// Whether the command talks to a person: a progress bar and a question only make sense on a
// terminal, and never in a stream a test or a pipe collects.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

namespace cli {

// True when err is the process's standard error and that is a terminal.
bool IsTerminal(const std::ostream& err);

// The width of the terminal on standard error; 80 when it cannot be told.
size_t TerminalColumns();

// Standard input when both it and err are terminals (a prompt nobody sees asks nothing);
// otherwise null.
std::istream* TerminalInput(const std::ostream& err);

}  // namespace cli
