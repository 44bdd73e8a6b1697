/*
 * Reads time and sleeps on the same CLOCK_MONOTONIC scale, so a deadline computed from NowNs can
 * go straight to SleepUntilNs.
 */
#include "Base/Clock.h"

#include <cerrno>
#include <ctime>

namespace {

class MonotonicClock : public Clock {
 public:
  int64_t NowNs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  void SleepUntilNs(int64_t deadlineNs) override {
    // A negative deadline would leave a negative tv_nsec, which clock_nanosleep rejects with
    // EINVAL.
    if (deadlineNs <= 0) return;
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineNs / 1000000000);
    deadline.tv_nsec = static_cast<long>(deadlineNs % 1000000000);
    // An absolute deadline, so a signal that interrupts the sleep costs no accuracy.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
};

}  // namespace

std::shared_ptr<Clock> Clock::Monotonic() {
  // Built on first use; C++ makes that initialisation thread-safe.
  static const std::shared_ptr<Clock> clock = std::make_shared<MonotonicClock>();
  return clock;
}
