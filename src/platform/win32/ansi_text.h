// Conversion between the program's narrow strings, which are in the ANSI code page as the C
// runtime's file functions take them, and the UTF-16 of the wide Win32 calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace port::win32 {

// Empty when the text cannot be converted (as for empty text).
std::wstring ToWide(std::string_view ansi);
std::string ToAnsi(std::wstring_view wide);
// For names the system gives that are only compared or stored, never opened as files.
std::string ToUtf8(std::wstring_view wide);
// Only when the code page holds every character: a lossy '?' or best-fit letter in a path would
// name another file.
std::optional<std::string> ToAnsiExactly(std::wstring_view wide);

}  // namespace port::win32
