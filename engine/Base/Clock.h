#pragma once
// Clock: where timing code reads the time and sleeps, so that tests can run it on a clock that
// moves only when they say. Times are nanoseconds on the clock's own monotonic scale; only
// differences mean anything.
//
// Threads: implementations are safe to call from any thread.

#include <cstdint>
#include <memory>

class Clock {
 public:
  virtual ~Clock() = default;

  virtual int64_t NowNs() = 0;
  // Returns once NowNs() has reached deadlineNs; at once when it already has.
  virtual void SleepUntilNs(int64_t deadlineNs) = 0;

  int64_t NowMs() { return NowNs() / 1000000; }
  void SleepForMs(int64_t ms) { SleepUntilNs(NowNs() + ms * 1000000); }

  // CLOCK_MONOTONIC; one stateless instance for the process.
  static std::shared_ptr<Clock> Monotonic();
  // clock when set, else Monotonic().
  static std::shared_ptr<Clock> OrMonotonic(std::shared_ptr<Clock> clock) {
    return clock ? std::move(clock) : Monotonic();
  }
};
