// Millisecond tick count and sleep, as the library's time-outs and retries use them.
#pragma once

#include <cstdint>

namespace port {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps after 2^32 ms like GetTickCount.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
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

}  // namespace port
