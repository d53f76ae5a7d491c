// Millisecond tick count and sleep, as the library's time-outs and retries use them.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace port {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps after 2^32 ms like GetTickCount.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Runs the tasks at the same time, one thread each, and returns when all have ended; a single
  // task runs on the calling thread.
  virtual void RunInParallel(std::span<const std::function<void()>> tasks);
};

// The system clock of the build's operating system.
Clock& SystemClock();

// Installs the process-wide clock; nullptr restores the system clock. Not owned.
void InstallClock(Clock* clock);
Clock& CurrentClock();

inline uint32_t GetTickCount() {
  return CurrentClock().TickCount();
}
inline void Sleep(uint32_t ms) {
  CurrentClock().Sleep(ms);
}
// Through the installed clock, so that a virtual one gives each task a timeline of its own.
inline void RunInParallel(std::span<const std::function<void()>> tasks) {
  CurrentClock().RunInParallel(tasks);
}

}  // namespace port
