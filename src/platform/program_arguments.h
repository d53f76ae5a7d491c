// The program's arguments as the rest of the program takes text (see file_io.h): on Windows in
// the ANSI code page, read from the wide command line so that a character the code page lacks is
// refused rather than best-fitted by the C runtime into a name of another file.
#pragma once

#include <string>
#include <vector>

namespace port {

// The arguments after the program's name; false with a reason when one cannot reach the program
// unchanged.
bool ProgramArguments(int argc, char** argv, std::vector<std::string>* args, std::string* error);

}  // namespace port
