/*
 * Saves the calling thread's timer slack and scheduling policy, tightens both for the life of the
 * object, and puts them back in the destructor.
 */
#include "Player/VideoPlayer/PThreadPeriodRAII.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <cstring>

#include "Base/LogSink.h"

namespace {

constexpr const char* kPThreadPeriodRAIILogFile = "Player/VideoPlayer/VideoPlayer";

// Only the first refusal of a thread is worth a line: later ones say the same every frame.
thread_local bool policyFailureLogged = false;

void ReportFailure(int error) {
  if (policyFailureLogged) return;
  policyFailureLogged = true;
  LogPrint(LOG_WARN, kPThreadPeriodRAIILogFile, __LINE__, "thread_policy_set: %s (%d)", strerror(error), error);
}

}  // namespace

PThreadPeriodRAII::PThreadPeriodRAII() {
  const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  // prctl answers -1 on failure; that is stored as 0, which the destructor can still pass on.
  oldSlackNs_ = slack > 0 ? static_cast<unsigned long>(slack) : 0;
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

  sched_param old{};
  if (pthread_getschedparam(pthread_self(), &oldPolicy_, &old) != 0) return;
  oldPriority_ = old.sched_priority;
  // A thread already under SCHED_FIFO keeps its own priority, and realTime_ stays false.
  if (oldPolicy_ == SCHED_FIFO) return;
  sched_param fifo{};
  fifo.sched_priority = sched_get_priority_min(SCHED_FIFO);
  const int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);
  if (result != 0) {
    ReportFailure(result);
    return;
  }
  realTime_ = true;
}

PThreadPeriodRAII::~PThreadPeriodRAII() {
  // Only a policy this object changed is put back; the slack is reset either way.
  if (realTime_) {
    sched_param old{};
    old.sched_priority = oldPriority_;
    const int result = pthread_setschedparam(pthread_self(), oldPolicy_, &old);
    if (result != 0) ReportFailure(result);
  }
  // 0 restores the thread's default slack.
  prctl(PR_SET_TIMERSLACK, oldSlackNs_, 0, 0, 0);
}
