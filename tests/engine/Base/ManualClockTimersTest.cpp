// The timing classes on a clock that only the test moves: exact readings, no sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Base/CTimer.h"
#include "Base/FrameRateCounter.h"
#include "Base/Stopwatch.h"
#include "support/ManualClock.h"

TEST(ManualClockTimersTest, StopwatchAndFrameRateCounterReadTheGivenClock) {
  auto clock = std::make_shared<ManualClock>();
  Stopwatch watch(clock);
  watch.Start();
  clock->AdvanceMs(250);
  EXPECT_EQ(watch.Elapsed(), 250);
  watch.Pause();
  clock->AdvanceMs(1000);
  watch.Resume();
  clock->AdvanceMs(5);
  EXPECT_EQ(watch.Elapsed(), 255);

  FrameRateCounter counter(clock);
  counter.Start();
  for (int i = 0; i < 30; ++i) {
    clock->AdvanceMs(40);
    counter.Tick();
  }
  // 25 ticks close the first one-second window exactly.
  EXPECT_DOUBLE_EQ(counter.Rate(), 25.0);
  EXPECT_DOUBLE_EQ(counter.AverageRate(), 25.0);
}

TEST(ManualClockTimersTest, TimerFiresWhenTheClockReachesItsInterval) {
  auto clock = std::make_shared<ManualClock>();
  std::atomic<int> calls{0};
  auto timer = CTimer::Create([&] { ++calls; }, 100, true, 1, clock);
  ASSERT_TRUE(timer);
  // The timer polls in 10 ms steps: nine steps leave it short of its interval.
  for (int step = 0; step < 9; ++step) {
    ASSERT_TRUE(clock->WaitForSleepers(1));
    ASSERT_TRUE(clock->AdvanceToNextDeadline());
  }
  ASSERT_TRUE(clock->WaitForSleepers(1));
  EXPECT_EQ(calls.load(), 0);
  clock->AdvanceToNextDeadline();
  timer->WaitFinished();
  EXPECT_EQ(calls.load(), 1);
}
