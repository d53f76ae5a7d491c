// The time keeping of every bounded device wait. A tick count below the reference means the
// counter wrapped: the reference restarts there and that read adds no time, so a wrap can
// neither end a wait early nor stretch into a huge elapsed value.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace port {

class TickTimer {
 public:
  TickTimer() : t0_(GetTickCount()) {}

  // Milliseconds counted since the start, read from the current clock.
  uint32_t Elapsed() {
    const uint32_t now = GetTickCount();
    if (now < t0_) {
      t0_ = now;
    } else {
      elapsed_ = now - t0_;
    }
    return elapsed_;
  }

  // Reads the clock; true once limit_ms have been counted.
  bool Reached(uint32_t limit_ms) { return Elapsed() >= limit_ms; }

 private:
  uint32_t t0_;
  uint32_t elapsed_ = 0;
};

}  // namespace port
