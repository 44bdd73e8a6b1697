#include "Audio/AudioBasics/AudioTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Callbacks counted as they come, for a test to wait on: the outcome never depends on how soon a
// loaded machine wakes the worker, only the deadline (far beyond any late wake-up) does.
class CallLog {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_;
    changed_.notify_all();
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  bool WaitFor(int calls, std::chrono::milliseconds deadline = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return calls_ >= calls; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
};

TEST(AudioTimer, RepeatingTimerTicksAtItsIntervalUntilStopped) {
  AudioTimer timer("AudioTimerTest");
  CallLog log;
  ASSERT_TRUE(timer.setCallback(20, [&] { log.Add(); return true; }));
  EXPECT_EQ(log.Count(), 0);  // setCallback starts nothing
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(timer.start());
  ASSERT_TRUE(log.WaitFor(3)) << "the timer did not repeat";
  const int ticks = timer.tickCount();
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // Each tick waits its whole interval first; a late wake-up only makes the ticks fewer.
  EXPECT_GE(elapsed, 3 * 20ms);
  EXPECT_LE(ticks, elapsed / 20ms);
  // What one stop costs is the last test's; here the worker is gone once stop returns.
  timer.stop();
  const int after = log.Count();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(log.Count(), after);
}

TEST(AudioTimer, OneShotAndRefusingCallbacksEndTheWorker) {
  struct Case {
    const char* name;
    bool repeat;
    bool result;
    int expectedTicks;
  };
  const Case cases[] = {
      {"one shot", false, true, 1},
      {"callback ends it", true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioTimer timer;
    CallLog log;
    timer.startWith(10, [&] { log.Add(); return c.result; }, c.repeat);
    ASSERT_TRUE(log.WaitFor(1)) << "no callback";
    // A worker still running would call back once more when stop wakes it; one that ended
    // after its first callback is only joined.
    timer.stop();
    EXPECT_EQ(log.Count(), 1);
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
