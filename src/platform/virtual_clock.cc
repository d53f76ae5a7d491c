/*
 * Keeps time as counters: one shared atomic, plus a lane on the stack of each running parallel
 * task. Every read and advance first looks for the calling thread's lane and uses the shared
 * counter only when there is none.
 */
#include "platform/virtual_clock.h"

#include <algorithm>
#include <vector>

namespace port {

constinit thread_local VirtualClock::Lane* VirtualClock::innermost_ = nullptr;

VirtualClock::Lane* VirtualClock::CurrentLane() const {
  // Lanes of other clocks can lie in between when tasks nest, so the search goes outward.
  for (Lane* lane = innermost_; lane != nullptr; lane = lane->outer) {
    if (lane->clock == this) return lane;
  }
  return nullptr;
}

uint64_t VirtualClock::Add(uint64_t us) {
  if (Lane* lane = CurrentLane()) return lane->now_us += us;
  return now_us_.fetch_add(us) + us;
}

void VirtualClock::AdvanceTo(uint64_t us) {
  if (Lane* lane = CurrentLane()) {
    lane->now_us = std::max(lane->now_us, us);
    return;
  }
  uint64_t now = now_us_.load();
  // A failed exchange reloads now, so the loop ends once another thread has reached us.
  while (now < us && !now_us_.compare_exchange_weak(now, us)) {
  }
}

uint64_t VirtualClock::ElapsedUs() const {
  if (const Lane* lane = CurrentLane()) return lane->now_us;
  return now_us_.load();
}

void VirtualClock::RunInParallel(std::span<const std::function<void()>> tasks) {
  if (tasks.size() <= 1) return Clock::RunInParallel(tasks);
  const uint64_t start = ElapsedUs();
  std::vector<uint64_t> ends(tasks.size(), start);
  std::vector<std::function<void()>> timed;
  timed.reserve(tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    timed.emplace_back([this, task = &tasks[i], end = &ends[i], start] {
      Lane lane{this, start, innermost_};
      innermost_ = &lane;
      (*task)();
      innermost_ = lane.outer;
      *end = lane.now_us;
    });
  }
  Clock::RunInParallel(timed);
  // Tasks that start at 100 and end at 400 and 250 leave the caller at 400.
  AdvanceTo(*std::max_element(ends.begin(), ends.end()));
}

}  // namespace port
