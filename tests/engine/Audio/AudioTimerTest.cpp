#include "Audio/AudioBasics/AudioTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(AudioTimer, RepeatingTimerTicksAtItsIntervalAndStopsWithAtMostOneMore) {
  AudioTimer timer("AudioTimerTest");
  std::atomic<int> calls{0};
  ASSERT_TRUE(timer.setCallback(20, [&] { ++calls; return true; }));
  EXPECT_EQ(calls.load(), 0);  // setCallback starts nothing
  ASSERT_TRUE(timer.start());
  std::this_thread::sleep_for(210ms);
  int before = timer.tickCount();
  timer.stop();
  // Ten intervals; a loaded machine may wake the worker late, but it still repeats.
  EXPECT_GE(before, 3);
  EXPECT_LE(before, 11);
  EXPECT_LE(timer.tickCount(), before + 1);
  int after = calls.load();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(calls.load(), after);
}

TEST(AudioTimer, OneShotAndRefusingCallbacksEndTheWorker) {
  struct Case {
    const char* name;
    bool repeat;
    bool result;
    int expectedCalls;
    int expectedTicks;
  };
  const Case cases[] = {
      {"one shot", false, true, 1, 1},
      {"callback ends it", true, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioTimer timer;
    std::atomic<int> calls{0};
    timer.startWith(10, [&] { ++calls; return c.result; }, c.repeat);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls.load(), c.expectedCalls);
    EXPECT_EQ(timer.tickCount(), c.expectedTicks);
  }
}

TEST(AudioTimer, StopBeforeTheIntervalStillRunsTheCallbackOnceAndReturnsPromptly) {
  AudioTimer idle;
  auto t0 = std::chrono::steady_clock::now();
  idle.stop();  // never started
  AudioTimer timer;
  std::atomic<int> calls{0};
  timer.startWith(10000, [&] { ++calls; return true; }, true);
  std::this_thread::sleep_for(20ms);
  timer.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
