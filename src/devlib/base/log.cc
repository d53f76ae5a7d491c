/*
 * Formats each diagnostic line on the stack, or in a heap string when it is too long, and hands it
 * to the installed sink.
 */
#include "devlib/base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace devlib {
namespace {
constinit std::atomic<LogSink*> g_sink{nullptr};
}  // namespace

LogSink* InstallLogSink(LogSink* sink) {
  return g_sink.exchange(sink);
}

void Log(const char* format, ...) {
  LogSink* sink = g_sink.load(std::memory_order_acquire);
  if (sink == nullptr) return;

  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs this copy.
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The length leaves out the terminating zero: 255 characters fit, 256 take the second pass.
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    sink->Write(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  std::string large(static_cast<size_t>(length), '\0');
  // The extra 1 makes room for the terminator; without it the last character would be cut.
  std::vsnprintf(large.data(), large.size() + 1, format, again);
  va_end(again);
  sink->Write(large);
}

}  // namespace devlib
