// The real-time sleep scope: 1 ns timer slack and SCHED_FIFO while it lives, the thread's own
// policy and slack afterwards, and a refusal logged once per thread.

#include "Player/VideoPlayer/PThreadPeriodRAII.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <string>
#include <thread>
#include <vector>

#include "Base/LogSink.h"

namespace {

std::vector<std::string>* logLines = nullptr;

int Policy() {
  int policy = -1;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  return policy;
}

int Refusals() {
  int count = 0;
  for (const std::string& line : *logLines) count += line.find("thread_policy_set:") != std::string::npos ? 1 : 0;
  return count;
}

}  // namespace

TEST(PThreadPeriodRAII, RealTimeOnlyWhileItLivesAndRefusalsLoggedOncePerThread) {
  std::vector<std::string> lines;
  logLines = &lines;
  SetLogCallback([](void*, int, const char* text, const char*, int, void*) {
    if (logLines) logLines->push_back(text);
  });
  InitLog(LOG_DEBUG, 8192, nullptr);

  std::thread([] {
    const int policy = Policy();
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    bool realTime = false;
    for (int i = 0; i < 3; ++i) {
      PThreadPeriodRAII scope;
      realTime = scope.IsRealTime();
      // Real-time threads have no slack at all.
      EXPECT_LE(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
      EXPECT_EQ(Policy(), realTime ? SCHED_FIFO : policy);
    }
    EXPECT_EQ(Policy(), policy);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), slack);
    // Without the privilege the refusal is told once for the thread, not per sleep.
    EXPECT_EQ(Refusals(), realTime ? 0 : 1);
  }).join();
  const int afterFirst = Refusals();
  std::thread([] { PThreadPeriodRAII scope; }).join();
  EXPECT_EQ(Refusals(), afterFirst * 2) << "a new thread reports its own refusal";

  SetLogCallback(nullptr);
  logLines = nullptr;
}
