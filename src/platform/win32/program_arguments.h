// The Windows side of port::ProgramArguments, on a given command line.
#pragma once

#include <string>
#include <vector>

namespace port::win32 {

// The arguments after the program's name, split the way Windows splits a command line.
bool ArgumentsOfCommandLine(const wchar_t* line, std::vector<std::string>* args,
                            std::string* error);

}  // namespace port::win32
