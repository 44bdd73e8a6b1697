#pragma once
// A clock that moves only when the test moves it. Threads that sleep on it block until the test
// advances the time past their deadline, so timing code runs without real sleeping and its
// results are exact. The usual step: WaitForSleepers(n) until the threads under test wait, then
// AdvanceToNextDeadline().
//
// Threads: any; one mutex guards the time and the sleepers.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "Base/Clock.h"

class ManualClock : public Clock {
 public:
  // Starts at 1 s, so that no reading is 0.
  explicit ManualClock(int64_t startNs = 1000000000) : nowNs_(startNs) {}

  int64_t NowNs() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return nowNs_;
  }

  void SleepUntilNs(int64_t deadlineNs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (nowNs_ >= deadlineNs) return;
    deadlines_.insert(deadlineNs);
    changed_.notify_all();
    // The advancing thread removes the deadline, so a sleeper counts as awake at once.
    changed_.wait(lock, [&] { return nowNs_ >= deadlineNs; });
  }

  void AdvanceMs(int64_t ms) { AdvanceToNs(NowNs() + ms * 1000000); }
  // Never goes back.
  void AdvanceToNs(int64_t ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    MoveToLocked(ns);
  }
  // Moves to the earliest deadline of a sleeping thread; false when none sleeps.
  bool AdvanceToNextDeadline() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (deadlines_.empty()) return false;
    MoveToLocked(*deadlines_.begin());
    return true;
  }
  // Waits (in real time, at most limit) until count threads sleep on this clock.
  bool WaitForSleepers(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return deadlines_.size() >= count; });
  }
  size_t Sleepers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deadlines_.size();
  }

 private:
  void MoveToLocked(int64_t ns) {
    nowNs_ = std::max(nowNs_, ns);
    deadlines_.erase(deadlines_.begin(), deadlines_.upper_bound(nowNs_));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t nowNs_;
  std::multiset<int64_t> deadlines_;  // of the threads sleeping now
};
