/*
 * Splits the process's wide command line and converts each argument to the ANSI code page,
 * refusing one that would not survive the conversion. The result is all or nothing: on failure
 * args is empty and error says why.
 */
#include "platform/program_arguments.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>

#include "platform/win32/ansi_text.h"
#include "platform/win32/program_arguments.h"

namespace port {
namespace win32 {

bool ArgumentsOfCommandLine(const wchar_t* line, std::vector<std::string>* args,
                            std::string* error) {
  args->clear();
  int count = 0;
  // The array and its strings are one block, so a single LocalFree releases them.
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(CommandLineToArgvW(line, &count),
                                                             &LocalFree);
  if (wide == nullptr) {
    *error = "the command line cannot be read";
    return false;
  }
  // Starts at 1 to skip the program's name, so the number in the error message counts from the
  // first real argument.
  for (int i = 1; i < count; ++i) {
    std::optional<std::string> arg = ToAnsiExactly(wide.get()[i]);
    if (!arg) {
      args->clear();
      *error = "argument " + std::to_string(i) +
               " has characters that the system's code page does not have";
      return false;
    }
    args->push_back(std::move(*arg));
  }
  return true;
}

}  // namespace win32

// Ignores argv and starts from the UTF-16 line, where characters outside the code page can still
// be detected.
bool ProgramArguments(int /*argc*/, char** /*argv*/, std::vector<std::string>* args,
                      std::string* error) {
  return win32::ArgumentsOfCommandLine(GetCommandLineW(), args, error);
}

}  // namespace port
