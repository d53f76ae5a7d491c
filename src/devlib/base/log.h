// The library's logging hook. Every diagnostic line of the library and its transports is one
// call; the lines are discarded unless a sink has been installed (e.g. by `pelirow --log`).
#pragma once

#include <string_view>

namespace devlib {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // One formatted line, exactly as the format made it (it may or may not end in '\n'). Called
  // from whichever thread logs, so a sink must be thread-safe.
  virtual void Write(std::string_view line) = 0;
};

// Installs the process-wide sink and returns the previous one; nullptr discards again. Not
// owned: a sink must stay alive until it has been replaced and no library call is running.
LogSink* InstallLogSink(LogSink* sink);

// The hook: formats like printf when a sink is installed, and costs one load when none is.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace devlib
