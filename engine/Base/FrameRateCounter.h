#pragma once
// Counts events (frames) and reports their rate over windows of at least one second, and the
// average rate since the counter was started.
//
// Threads: no lock; the owner serialises access. Tick allocates nothing and reads the clock
// once, so it can run per frame.

#include <chrono>
#include <cstdint>

class FrameRateCounter {
 public:
  FrameRateCounter();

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
  uint64_t totalCount_ = 0;
  int64_t startMark_ = 0;  // ms of NowMilliseconds; 0 while never started
  int64_t pauseMark_ = 0;
  bool paused_ = false;
  std::chrono::steady_clock::time_point windowStart_;
  uint64_t windowCount_ = 0;
  double rate_ = 0.0;
};
