#include "platform/clock.h"

#include <atomic>

namespace port {
namespace {
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

void InstallClock(Clock* clock) {
  g_clock.store(clock);
}

Clock& CurrentClock() {
  Clock* clock = g_clock.load();
  return clock != nullptr ? *clock : SystemClock();
}

}  // namespace port
