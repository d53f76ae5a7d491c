// A clock that runs only when told to: sleeps, device latencies and tick reads advance it, so
// long time-outs cost no real time and a wrap of the tick count can be staged.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace port {

class VirtualClock final : public Clock {
 public:
  // start_ms is the first tick count; tick_read_cost_us is added by every TickCount() call, so
  // that loops which poll without sleeping still reach their time-outs.
  explicit VirtualClock(uint32_t start_ms = 0, uint64_t tick_read_cost_us = 0)
      : start_ms_(start_ms), tick_read_cost_us_(tick_read_cost_us) {}

  uint32_t TickCount() override {
    const uint64_t us = now_us_.fetch_add(tick_read_cost_us_) + tick_read_cost_us_;
    return start_ms_ + static_cast<uint32_t>(us / 1000);
  }
  void Sleep(uint32_t ms) override { Advance(uint64_t{ms} * 1000); }

  void Advance(uint64_t us) { now_us_.fetch_add(us); }
  // Microseconds the clock has run since it was made.
  uint64_t ElapsedUs() const { return now_us_.load(); }

 private:
  const uint32_t start_ms_;
  const uint64_t tick_read_cost_us_;
  std::atomic<uint64_t> now_us_{0};
};

}  // namespace port
