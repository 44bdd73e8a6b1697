#pragma once
// PThreadPeriodRAII: the frame renderer's real-time scope around one paced sleep. While it
// lives the calling thread has 1 ns timer slack and runs under SCHED_FIFO at the lowest
// priority, so the wake-up after a frame delay is punctual; on destruction the thread goes back
// to the policy it had, so a busy render never starves the decoders. A refused policy change
// (no privilege) is logged once per thread with "thread_policy_set:" and otherwise ignored:
// the sleep happens all the same and no privilege is ever asked for.
//
// Threads: construct and destroy on the thread that sleeps.

class PThreadPeriodRAII {
 public:
  PThreadPeriodRAII();
  ~PThreadPeriodRAII();
  PThreadPeriodRAII(const PThreadPeriodRAII&) = delete;
  PThreadPeriodRAII& operator=(const PThreadPeriodRAII&) = delete;

  // Whether the real-time policy was granted for this scope.
  bool IsRealTime() const { return realTime_; }

 private:
  bool realTime_ = false;
  int oldPolicy_ = 0;
  int oldPriority_ = 0;
  unsigned long oldSlackNs_ = 0;
};
