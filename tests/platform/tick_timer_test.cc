#include "platform/tick_timer.h"

#include <gtest/gtest.h>

#include "platform/virtual_clock.h"

namespace {

struct TimerCase {
  uint32_t start_tick;
  uint32_t expected_ms;  // virtual time until the 3000 ms limit is reached
};

class TickTimerTest : public ::testing::TestWithParam<TimerCase> {
 protected:
  void TearDown() override { port::InstallClock(nullptr); }
};

TEST_P(TickTimerTest, WrapNeitherEndsTheWaitEarlyNorCountsAsElapsed) {
  port::VirtualClock clock(GetParam().start_tick);
  port::InstallClock(&clock);
  port::TickTimer timer;
  uint32_t waited_ms = 0;
  uint32_t last_elapsed = 0;
  while (!timer.Reached(3000)) {
    const uint32_t elapsed = timer.Elapsed();
    ASSERT_LE(elapsed, last_elapsed + 1) << "at " << waited_ms << " ms";
    last_elapsed = elapsed;
    port::Sleep(1);
    ASSERT_LT(++waited_ms, 10000u);
  }
  EXPECT_EQ(waited_ms, GetParam().expected_ms);
}

// The tick read just after a wrap becomes the new reference and the wait counts again from
// there, so a wrap can lengthen a wait (by at most its limit) but never shorten it.
INSTANTIATE_TEST_SUITE_P(Starts, TickTimerTest,
                         ::testing::Values(TimerCase{0, 3000}, TimerCase{0xFFFFFFFF - 999, 4000},
                                           TimerCase{0xFFFFFFFF, 3001},
                                           TimerCase{0xFFFFFFFF - 2999, 6000}));

}  // namespace
