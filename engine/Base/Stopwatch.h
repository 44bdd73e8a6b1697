#pragma once
// Elapsed milliseconds on a clock (the monotonic one unless given) that can be paused, resumed
// and set. A new stopwatch is paused at 0.
//
// Threads: no lock; the owner serialises access.

#include <cstdint>
#include <memory>

class Clock;

class Stopwatch {
 public:
  Stopwatch();
  explicit Stopwatch(std::shared_ptr<Clock> clock);

  // Resumes a paused stopwatch; restarts a running one from 0.
  void Start();
  // Resumes a paused stopwatch; the paused span does not count. Does nothing while running.
  void Resume();
  // Freezes the reading; a second pause keeps the first pause moment.
  void Pause();
  // Runs again without moving the marks: the time since the pause counts as elapsed.
  void ClearPause();
  // Makes the stopwatch read elapsedMs, paused or running.
  void SetElapsed(int64_t elapsedMs);
  int64_t Elapsed() const;

  bool IsPaused() const { return paused_; }

 private:
  int64_t Now() const;

  std::shared_ptr<Clock> clock_;
  int64_t startMark_ = 0;  // ms of clock_
  int64_t pauseMark_ = 0;
  bool paused_ = true;
};
