// The directory search of the download button.
#pragma once

#include <string>
#include <vector>

namespace port {

// The process's current directory, or an empty string when it cannot be read.
std::string CurrentDirectory();

// Names of the entries of the current directory that end in ".bin", case-insensitively, as a
// Windows "*.bin" search gives them: every entry counts, directories too. At most max_entries
// names; an empty list when the search fails.
std::vector<std::string> FindBinFiles(size_t max_entries);

// The separator between a directory and a name in this system's paths.
char PathSeparator();

}  // namespace port
