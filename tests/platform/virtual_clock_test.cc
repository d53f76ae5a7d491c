#include "platform/virtual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Tasks side by side cost the longest one's time; each starts where the caller is, and sees
// only its own sleeps, whatever the others do meanwhile.
TEST(VirtualClockTest, ParallelTasksRunOnTimelinesOfTheirOwn) {
  port::VirtualClock clock(0);
  clock.Advance(5'000);
  std::vector<uint64_t> seen(3);
  std::vector<std::thread::id> threads(3);
  std::vector<std::function<void()>> tasks;
  for (size_t i = 0; i < 3; ++i) {
    tasks.emplace_back([&, i] {
      for (uint32_t n = 0; n <= i; ++n)
        clock.Sleep(10);
      seen[i] = clock.ElapsedUs();
      threads[i] = std::this_thread::get_id();
    });
  }
  clock.RunInParallel(tasks);
  EXPECT_EQ(seen, (std::vector<uint64_t>{15'000, 25'000, 35'000}));
  EXPECT_EQ(clock.ElapsedUs(), 35'000u);
  EXPECT_NE(threads[0], threads[1]);

  // A single task runs on the caller's thread and timeline, as if called directly.
  std::thread::id single;
  const std::function<void()> one = [&] {
    clock.Sleep(1);
    single = std::this_thread::get_id();
  };
  clock.RunInParallel({&one, 1});
  EXPECT_EQ(single, std::this_thread::get_id());
  EXPECT_EQ(clock.ElapsedUs(), 36'000u);
}

TEST(VirtualClockTest, NestedTasksAndTimelinesOfOtherClocksStayApart) {
  port::VirtualClock clock(0);
  port::VirtualClock other(0);
  std::vector<std::function<void()>> inner = {[&] { clock.Sleep(7); }, [&] { clock.Sleep(3); }};
  std::vector<std::function<void()>> outer = {
      [&] {
        clock.RunInParallel(inner);
        other.Sleep(100);  // not a task of this clock: its time is shared
      },
      [&] { clock.Sleep(2); }};
  clock.RunInParallel(outer);
  EXPECT_EQ(clock.ElapsedUs(), 7'000u);
  EXPECT_EQ(other.ElapsedUs(), 100'000u);
  clock.AdvanceTo(5'000);  // never back
  EXPECT_EQ(clock.ElapsedUs(), 7'000u);
}

}  // namespace
