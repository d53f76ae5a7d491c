/*
 * Tells whether the standard streams are terminals and how wide the one on standard error is, with
 * one branch for Windows and one for other systems.
 */
#include "cli/terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <iostream>

namespace cli {
namespace {

#ifdef _WIN32
bool IsTerminalFd(int fd) {
  return _isatty(fd) != 0;
}
#else
bool IsTerminalFd(int fd) {
  return isatty(fd) == 1;
}
#endif

}  // namespace

bool IsTerminal(const std::ostream& err) {
  // Streams are compared by address, so a string stream never counts as a terminal, even when
  // descriptor 2 is one.
  return &err == &std::cerr && IsTerminalFd(2);
}

size_t TerminalColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    // Both window edges are inclusive, hence the + 1: Left 0 and Right 119 make 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<size_t>(columns);
  }
#else
  winsize size{};
  // A terminal may answer with 0 columns; that falls through to 80 as well.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  return 80;
}

std::istream* TerminalInput(const std::ostream& err) {
  return IsTerminal(err) && IsTerminalFd(0) ? &std::cin : nullptr;
}

}  // namespace cli
