#include "platform/clock.h"

#include <atomic>
#include <thread>
#include <vector>

namespace port {
namespace {
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

void InstallClock(Clock* clock) {
  g_clock.store(clock);
}

void Clock::RunInParallel(std::span<const std::function<void()>> tasks) {
  if (tasks.size() == 1) return tasks.front()();
  std::vector<std::thread> threads;
  threads.reserve(tasks.size());
  for (const std::function<void()>& task : tasks)
    threads.emplace_back(task);
  for (std::thread& thread : threads)
    thread.join();
}

Clock& CurrentClock() {
  Clock* clock = g_clock.load();
  return clock != nullptr ? *clock : SystemClock();
}

}  // namespace port
