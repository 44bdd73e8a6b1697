#pragma once
// Runs a callback after an interval, once or repeatedly, on a thread of its own named "Timer".
// The thread polls: it sleeps one step (set by the resolution code) between checks; on the
// monotonic clock an interruption wakes it at once. The first call comes one full interval after
// creation; each next interval is measured from the previous call.
//
// Stopping: Interrupt, then WaitFinished, then drop the pointer. Dropping the last owner's
// pointer also stops the timer (within one sleep step), without waiting.
//
// Every timer thread of the process is known: EndAll interrupts them all and joins them. It runs
// by itself when the process exits, before the exit handlers that were registered before the
// first timer was made (the C++ runtime's, the GL driver's, OpenSSL's...), so no timer thread is
// still running, or ending, while they tear down what it uses.
//
// Threads: the callback runs on the timer's thread without the timer's mutex held; it must not
// throw and must not call WaitFinished or EndAll. Interrupt, isInterrupted and WaitFinished may be
// called from any other thread; WaitFinished on a repeating timer only after Interrupt.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class Clock;

class CTimer {
 public:
  // resolution: 0 -> 1 ms steps, 1 -> 10 ms, 2 -> 100 ms, 3 and anything else -> 1000 ms.
  // Returns null (and starts nothing) for an empty callback. A failure to start the thread
  // leaves as std::system_error. The timer reads and sleeps on clock (the monotonic clock when
  // null); on a clock that a test moves, the timer ends only once the clock passes its step.
  static std::shared_ptr<CTimer> Create(const std::function<void()>& callback, int interval, bool singleShot,
                                        int resolution, std::shared_ptr<Clock> clock = nullptr);

  // Interrupts every timer of the process and joins the threads that end within timeout (a
  // callback that is running is waited for). True when none is left running. Timers made later
  // run as usual. Not from a timer's callback.
  static bool EndAll(std::chrono::milliseconds timeout);
  // Timer threads that have not been joined yet (ended ones are joined as new timers are made).
  static size_t ThreadCount();

  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  void Interrupt();
  bool isInterrupted();
  // Blocks until the thread has left its loop; at once when it already has.
  void WaitFinished();

  uint64_t SleepStepMs() const { return sleepStep_; }
  uint32_t IntervalMs() const { return interval_; }

 private:
  CTimer() = default;
  static void ThreadMain(std::shared_ptr<CTimer> self);
  // One sleep step; returns early when interrupted on the monotonic clock.
  void SleepStep();

  // Fixed before the thread starts.
  bool singleShot_ = false;
  uint64_t sleepStep_ = 1000;  // ms
  uint32_t interval_ = 1000;   // ms
  std::function<void()> callback_;
  std::shared_ptr<Clock> clock_;
  bool monotonic_ = true;  // clock_ is the process's monotonic clock

  // Guards interrupted_ and finished_.
  std::mutex mutex_;
  bool interrupted_ = false;
  bool finished_ = false;
  std::condition_variable condition_;  // announces interrupted_ and finished_
};
