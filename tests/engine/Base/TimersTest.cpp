#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Base/CTimer.h"
#include "Base/FrameRateCounter.h"
#include "Base/Stopwatch.h"

namespace {

using namespace std::chrono_literals;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(StopwatchTest, PausedSpansDoNotCount) {
  Stopwatch watch;
  EXPECT_EQ(watch.Elapsed(), 0);
  SleepMs(5);
  EXPECT_EQ(watch.Elapsed(), 0);  // new stopwatches are paused

  const auto realStart = std::chrono::steady_clock::now();
  watch.Start();
  SleepMs(30);
  watch.Pause();
  int64_t atPause = watch.Elapsed();
  SleepMs(10);
  watch.Pause();  // the first pause moment stays
  SleepMs(50);
  EXPECT_EQ(watch.Elapsed(), atPause);
  watch.Resume();
  SleepMs(30);
  int64_t elapsed = watch.Elapsed();
  const int64_t real =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart).count();
  EXPECT_GE(elapsed, 60);
  // The paused span lasted at least 60 ms however late the sleeps woke, and none of it counts.
  EXPECT_LE(elapsed, real - 60 + 1);
}

TEST(StopwatchTest, StartRestartsARunningStopwatchAndResumeLeavesItAlone) {
  Stopwatch watch;
  watch.Start();
  SleepMs(40);
  watch.Resume();
  EXPECT_GE(watch.Elapsed(), 40);
  watch.Start();
  EXPECT_LT(watch.Elapsed(), 30);
}

TEST(StopwatchTest, SetElapsedOnPausedAndRunningStopwatches) {
  Stopwatch paused;
  paused.SetElapsed(5000);
  SleepMs(20);
  EXPECT_EQ(paused.Elapsed(), 5000);

  Stopwatch running;
  running.Start();
  running.SetElapsed(5000);
  EXPECT_GE(running.Elapsed(), 5000);
  SleepMs(20);
  EXPECT_GE(running.Elapsed(), 5020);
}

TEST(StopwatchTest, ClearPauseCountsThePausedSpan) {
  Stopwatch watch;
  watch.Start();
  watch.Pause();
  SleepMs(30);
  watch.ClearPause();
  EXPECT_GE(watch.Elapsed(), 30);
}

TEST(FrameRateCounterTest, RateChangesOnlyAtTheTickThatClosesAWindow) {
  FrameRateCounter counter;
  EXPECT_EQ(counter.AverageRate(), 0.0);  // never started
  counter.Start();
  for (int i = 0; i < 30; ++i) counter.Tick();
  EXPECT_EQ(counter.Rate(), 0.0);
  SleepMs(1010);
  auto before = std::chrono::steady_clock::now();
  counter.Tick();  // the 31st tick closes a window of just over one second
  EXPECT_GT(counter.Rate(), 20.0);
  EXPECT_LE(counter.Rate(), 31.0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
  EXPECT_GT(counter.AverageRate(), 20.0);
  EXPECT_EQ(counter.TotalCount(), 31u);
}

TEST(FrameRateCounterTest, TicksWhilePausedAreIgnoredAndResetClearsEverything) {
  FrameRateCounter counter;
  counter.Start();
  counter.Tick();
  counter.Pause();
  counter.Tick();
  counter.Tick();
  EXPECT_EQ(counter.TotalCount(), 1u);
  counter.Start();  // resumes: the count stays
  counter.Tick();
  EXPECT_EQ(counter.TotalCount(), 2u);
  counter.Reset();
  EXPECT_EQ(counter.TotalCount(), 0u);
  EXPECT_EQ(counter.AverageRate(), 0.0);
}

TEST(CTimerTest, EmptyCallbackGivesNoTimer) { EXPECT_EQ(CTimer::Create(nullptr, 10, true, 0), nullptr); }

TEST(CTimerTest, SingleShotTimerCallsOnceAfterItsIntervalThenFinishes) {
  std::atomic<int> calls{0};
  auto created = std::chrono::steady_clock::now();
  std::atomic<int64_t> firstCallMs{-1};
  auto timer = CTimer::Create(
      [&] {
        firstCallMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - created)
                          .count();
        ++calls;
      },
      30, true, 0);
  ASSERT_NE(timer, nullptr);
  timer->WaitFinished();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_GE(firstCallMs.load(), 29);
  SleepMs(60);
  EXPECT_EQ(calls.load(), 1);
  timer->WaitFinished();  // returns at once
}

TEST(CTimerTest, InterruptStopsARepeatingTimer) {
  std::atomic<int> calls{0};
  auto timer = CTimer::Create([&] { ++calls; }, 5, false, 0);
  while (calls.load() < 3) SleepMs(1);
  timer->Interrupt();
  EXPECT_TRUE(timer->isInterrupted());
  timer->WaitFinished();
  int afterStop = calls.load();
  SleepMs(30);
  EXPECT_EQ(calls.load(), afterStop);
}

TEST(CTimerTest, DroppedRepeatingTimerStopsAndIsDestroyed) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  auto timer = CTimer::Create([token] {}, 1000, false, 1);
  token.reset();
  timer.reset();  // the thread now holds the only reference
  for (int i = 0; i < 200 && !watch.expired(); ++i) SleepMs(5);
  EXPECT_TRUE(watch.expired());
}

// An interruption wakes a timer in its one-second sleep step: a quit that stops the GL
// housekeeping timers one after another waited up to a second for each.
TEST(CTimerTest, AnInterruptedTimerEndsWithoutSleepingOutItsStep) {
  auto timer = CTimer::Create([] {}, 100000, false, 3);
  SleepMs(50);  // inside its first sleep step
  const auto start = std::chrono::steady_clock::now();
  timer->Interrupt();
  timer->WaitFinished();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_LT(waited.count(), 500) << "the timer slept out its 1000 ms step";
}

// EndAll leaves no timer thread of the process behind, whoever still holds the timers, and
// timers made after it run as usual.
TEST(CTimerTest, EndAllInterruptsAndJoinsEveryTimerThread) {
  std::vector<std::shared_ptr<CTimer>> timers;
  for (int resolution : {0, 2, 3}) timers.push_back(CTimer::Create([] {}, 100000, false, resolution));
  timers.push_back(CTimer::Create([] { SleepMs(20); }, 1, false, 0));  // inside its callback now and then
  ASSERT_GE(CTimer::ThreadCount(), timers.size());
  EXPECT_TRUE(CTimer::EndAll(std::chrono::seconds(5)));
  EXPECT_EQ(CTimer::ThreadCount(), 0u);
  for (const auto& timer : timers) EXPECT_TRUE(timer->isInterrupted());
  std::atomic<bool> called{false};
  auto later = CTimer::Create([&] { called = true; }, 1, true, 0);
  for (int i = 0; i < 2000 && !called; ++i) SleepMs(1);
  EXPECT_TRUE(called.load());
  later->WaitFinished();
}

// A process that leaves a repeating timer running and exits: the timer's thread is ended by an
// exit handler of its own, before the handlers registered ahead of the first timer (the runtime's
// and the libraries' teardown) run under it. The child is a fresh process, so its first timer is
// the one made here.
TEST(CTimerDeathTest, ExitEndsARunningTimersThreadBeforeTheEarlierExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] { std::_Exit(CTimer::ThreadCount() == 0 ? 0 : 3); });
        new std::shared_ptr<CTimer>(CTimer::Create([] {}, 1, false, 0));  // held to the end
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(CTimerTest, ResolutionCodesSelectTheSleepStep) {
  struct Case {
    int code;
    uint64_t stepMs;
  };
  const Case cases[] = {{0, 1}, {1, 10}, {2, 100}, {3, 1000}, {7, 1000}, {-1, 1000}};
  std::vector<std::shared_ptr<CTimer>> timers;
  for (const Case& c : cases) {
    timers.push_back(CTimer::Create([] {}, 100000, true, c.code));
    EXPECT_EQ(timers.back()->SleepStepMs(), c.stepMs) << "code " << c.code;
  }
  for (auto& timer : timers) timer->Interrupt();
  for (auto& timer : timers) timer->WaitFinished();
}

}  // namespace
