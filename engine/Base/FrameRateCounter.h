#pragma once
// Counts events (frames) and reports their rate over windows of at least one second, and the
// average rate since the counter was started.
//
// Threads: no lock; the owner serialises access. Tick allocates nothing and reads the clock
// once, so it can run per frame.

#include <cstdint>
#include <memory>

class Clock;

class FrameRateCounter {
 public:
  FrameRateCounter();
  // On clock; the monotonic clock when null.
  explicit FrameRateCounter(std::shared_ptr<Clock> clock);

  // Back to the state of a new counter, the window starting now.
  void Reset();
  // Resumes a paused counter (counts and rate stay, a new window starts); otherwise resets and
  // starts counting from now.
  void Start();
  // Ticks are ignored while paused.
  void Pause();
  // Counts one event; a tick one second or more after the window start closes the window.
  void Tick();
  // Events per second of the last completed window; 0 until one completes.
  double Rate() const { return rate_; }
  // Events per second since Start (pauses excluded); 0 before the first Start.
  double AverageRate() const;

  uint64_t TotalCount() const { return totalCount_; }

 private:
  std::shared_ptr<Clock> clock_;
  uint64_t totalCount_ = 0;
  bool started_ = false;
  int64_t startMark_ = 0;  // ms of clock_
  int64_t pauseMark_ = 0;
  bool paused_ = false;
  int64_t windowStartNs_ = 0;
  uint64_t windowCount_ = 0;
  double rate_ = 0.0;
};
