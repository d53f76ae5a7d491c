// Whole-file reads and atomic writes, with messages that name the file and the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port {

// The whole content of a regular file of at most max_bytes. Otherwise nullopt and a message
// "PATH: reason"; limit_note, when given, says why the limit exists.
std::optional<std::vector<uint8_t>> ReadInputFile(const std::string& path, size_t max_bytes,
                                                  std::string_view limit_note, std::string* error);

// Why path cannot be opened as a regular file for reading, in the system's words ("No such file
// or directory", "Is a directory", "Permission denied") or "not a regular file"; "" when it can.
std::string InputFileProblem(const std::string& path);

// Whether path may take a whole-file output: it names a regular file (or a link to one) or
// nothing yet, in a folder that exists. A device node, FIFO, socket or folder is never replaced
// by a file. False and a message "PATH: reason" otherwise.
bool CheckOutputFile(const std::string& path, std::string* error);

// Replaces path with bytes through a temporary file in the same folder and a rename, so path
// holds either what it held before or all of bytes, and no temporary file is left behind.
// A link is followed: its target is replaced, the link stays. Refuses what CheckOutputFile
// refuses. False and a message "PATH: reason" on failure.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         std::string* error);

}  // namespace port
