// A clock that runs only when told to: sleeps, device latencies and tick reads advance it, so
// long time-outs cost no real time and a wrap of the tick count can be staged. Tasks run in
// parallel each get a timeline of their own, so work done side by side costs the longest task's
// time, not the sum.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/clock.h"

namespace port {

class VirtualClock final : public Clock {
 public:
  // start_ms is the first tick count; tick_read_cost_us is added by every TickCount() call, so
  // that loops which poll without sleeping still reach their time-outs.
  explicit VirtualClock(uint32_t start_ms = 0, uint64_t tick_read_cost_us = 0)
      : start_ms_(start_ms), tick_read_cost_us_(tick_read_cost_us) {}

  uint32_t TickCount() override {
    return start_ms_ + static_cast<uint32_t>(Add(tick_read_cost_us_) / 1000);
  }
  void Sleep(uint32_t ms) override { Add(uint64_t{ms} * 1000); }
  // Each task starts at the caller's time; the caller's time then goes on from the latest end.
  void RunInParallel(std::span<const std::function<void()>> tasks) override;

  void Advance(uint64_t us) { Add(us); }
  // Moves the calling thread's time on to us, if it is not past it already.
  void AdvanceTo(uint64_t us);
  // Microseconds the clock has run since it was made, as the calling thread sees it.
  uint64_t ElapsedUs() const;

 private:
  // The time of a thread that runs one parallel task of a clock.
  struct Lane {
    const VirtualClock* clock;
    uint64_t now_us;
    Lane* outer;  // a task may run tasks too
  };
  // The thread's innermost lane. A plain pointer, with nothing to destroy: with MinGW's
  // emulated thread-local storage, an object that has a destructor corrupted the heap at thread
  // exit.
  static thread_local Lane* innermost_;

  // The calling thread's time after adding us.
  uint64_t Add(uint64_t us);
  Lane* CurrentLane() const;

  const uint32_t start_ms_;
  const uint64_t tick_read_cost_us_;
  std::atomic<uint64_t> now_us_{0};  // the time of every thread outside a parallel task
};

}  // namespace port
