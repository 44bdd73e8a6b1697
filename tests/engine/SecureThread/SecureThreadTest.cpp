#include "SecureThread/SecureThread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Base/LogSink.h"
#include "SecureThread/SecureThreadTesting.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Eventually;
using testsupport::FinishesWithin;

// Doubles the numbers fed to it; input and output live under the thread's mutex.
class SecureThreadDoubler : public SecureThread {
 public:
  ~SecureThreadDoubler() override { Exit(true); }

  void Feed(int value) {
    Lock();
    input_.push_back(value);
    UnlockAndNotify();
  }
  std::vector<int> Output() {
    Lock();
    std::vector<int> copy = output_;
    UnlockAndNotify();
    return copy;
  }
  std::string KernelName() {
    Lock();
    std::string copy = kernelName_;
    UnlockAndNotify();
    return copy;
  }
  std::atomic<int> runs{0};

 protected:
  void Run() override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    Lock();
    kernelName_ = name;
    UnlockAndNotify();
    // Counted after the name is recorded, so a test that sees the count sees this run's name.
    ++runs;
    while (!IsStopRequested() && WaitForWork()) {
      Lock();
      output_.push_back(current_ * 2);
      UnlockAndNotify();
    }
  }
  bool HasWork() override { return !input_.empty(); }
  bool CanContinue() override {
    if (input_.empty()) return false;
    current_ = input_.front();
    input_.pop_front();
    return true;
  }

 private:
  std::deque<int> input_;
  std::vector<int> output_;
  int current_ = 0;  // worker only
  std::string kernelName_;
};

std::vector<std::string> g_warnings;
void CaptureWarnings(void*, int level, const char* text, const char*, int, void*) {
  if (level >= LOG_WARN) g_warnings.push_back(text);
}

class SecureThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_warnings.clear();
    InitLog(0, 1024, nullptr);
    SetLogCallback(&CaptureWarnings);
  }
  void TearDown() override {
    SetLogCallback(nullptr);
    InitLog(1, 1024, nullptr);
  }
};

TEST_F(SecureThreadTest, FedWorkerProcessesEverythingBeforeItIsIdle) {
  SecureThreadDoubler worker;
  ASSERT_TRUE(worker.Start("Doubler"));
  for (int i = 1; i <= 100; ++i) worker.Feed(i);
  worker.WaitUntilIdle();
  std::vector<int> output = worker.Output();
  ASSERT_EQ(output.size(), 100u);
  EXPECT_EQ(output.front(), 2);
  EXPECT_EQ(output.back(), 200);
  EXPECT_FALSE(worker.IsBusy());
  EXPECT_TRUE(worker.IsRunning());
}

TEST_F(SecureThreadTest, SecondStartLeavesTheRunningThreadButRunsItsCallback) {
  SecureThreadDoubler worker;
  ASSERT_TRUE(worker.Start("Doubler"));
  bool called = false;
  EXPECT_FALSE(worker.Start("Other", [&] { called = true; }));
  EXPECT_TRUE(called);
  EXPECT_EQ(worker.GetName(), "Doubler");
  worker.Stop(true);
  EXPECT_EQ(worker.runs.load(), 1);
}

TEST_F(SecureThreadTest, StartAfterStopRunsANewThreadUnderTheNewFullName) {
  SecureThreadDoubler worker;
  ASSERT_TRUE(worker.Start("Doubler"));
  worker.Stop(true);
  EXPECT_TRUE(worker.IsStopRequested());
  ASSERT_TRUE(worker.Start("VideoExport FrameSender"));
  EXPECT_FALSE(worker.IsStopRequested());
  EXPECT_EQ(worker.GetName(), "VideoExport FrameSender");
  ASSERT_TRUE(Eventually([&] { return !worker.KernelName().empty() && worker.runs.load() == 2; }));
  EXPECT_EQ(worker.KernelName(), "VideoExport Fra");
  worker.Feed(21);
  worker.WaitUntilIdle();
  EXPECT_EQ(worker.Output(), std::vector<int>{42});
}

TEST_F(SecureThreadTest, StartAfterExitIsRefusedWithAWarning) {
  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "Exit(true)" : "Exit(false)");
    g_warnings.clear();
    SecureThreadDoubler worker;
    ASSERT_TRUE(worker.Start("Doubler"));
    worker.Exit(wait);
    EXPECT_FALSE(worker.Start("Doubler again"));
    EXPECT_EQ(g_warnings, std::vector<std::string>{"Start Thread Failed: Doubler again"});
    EXPECT_TRUE(worker.IsExitRequested());
    EXPECT_TRUE(worker.IsStopRequested());
  }
}

TEST_F(SecureThreadTest, StopWithoutWaitReturnsAtOnceAndNeverCallsTheCallback) {
  SecureThreadDoubler worker;
  ASSERT_TRUE(worker.Start("Doubler"));
  bool called = false;
  worker.Stop(false, [&] { called = true; });
  EXPECT_TRUE(worker.IsStopRequested());
  worker.Join();
  EXPECT_FALSE(called);
  EXPECT_TRUE(worker.IsFinished());
}

TEST_F(SecureThreadTest, NeverStartedObjectIsIdleAndStopsAtOnce) {
  SecureThreadDoubler worker;
  EXPECT_FALSE(worker.IsBusy());
  EXPECT_TRUE(worker.IsFinished());
  EXPECT_FALSE(worker.IsRunning());
  worker.WaitUntilIdle();
  bool called = false;
  worker.Stop(true, [&] { called = true; });
  EXPECT_TRUE(called);
  worker.Join();
}

TEST_F(SecureThreadTest, WaitForWorkDoesNotBlockWhenWorkIsWaiting) {
  // Input queued before the start is taken by the first WaitForWork.
  SecureThreadDoubler worker;
  worker.Feed(1);
  worker.Feed(2);
  ASSERT_TRUE(worker.Start("Doubler"));
  worker.WaitUntilIdle();
  EXPECT_EQ(worker.Output(), (std::vector<int>{2, 4}));
}

class OneShot : public SecureThread {
 public:
  ~OneShot() override { Exit(true); }
  bool throwInRun = false;

 protected:
  void Run() override {
    if (throwInRun) throw std::runtime_error("model missing");
  }
};

TEST_F(SecureThreadTest, IsRunningJoinsAnEndedThread) {
  OneShot worker;
  ASSERT_TRUE(worker.Start("OneShot"));
  ASSERT_TRUE(Eventually([&] { return worker.IsFinished(); }));
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_TRUE(FinishesWithin([&] { worker.Join(); }, 2000ms));
}

TEST_F(SecureThreadTest, ExceptionLeavingRunEndsTheThreadWithAnError) {
  OneShot worker;
  worker.throwInRun = true;
  ASSERT_TRUE(worker.Start("Thrower"));
  worker.Join();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(g_warnings, std::vector<std::string>{"Thread Thrower ended by an exception: model missing"});
}

// Ignores the stop until let go, as a worker stuck in a library call does.
class Stubborn : public SecureThread {
 public:
  ~Stubborn() override { Exit(true); }
  std::atomic<bool> letGo{false};

 protected:
  void Run() override {
    while (!letGo) std::this_thread::sleep_for(1ms);
  }
};

TEST_F(SecureThreadTest, JoinForGivesUpOnAWorkerThatDoesNotEndAndJoinsOneThatDid) {
  Stubborn worker;
  EXPECT_TRUE(worker.JoinFor(0ms)) << "never started";
  ASSERT_TRUE(worker.Start("Stubborn"));
  worker.Stop(false);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(worker.JoinFor(100ms));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 100ms);
  EXPECT_TRUE(worker.IsRunning());
  worker.letGo = true;
  EXPECT_TRUE(worker.JoinFor(5000ms));
  EXPECT_FALSE(worker.IsRunning());
}

TEST_F(SecureThreadTest, RefusedThreadLeavesTheObjectNotRunning) {
  auto* worker = new SecureThreadDoubler();
  SecureThreadTesting::FailNextThreadCreation(EAGAIN);
  try {
    worker->Start("Doubler");
    FAIL() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EAGAIN);
  }
  EXPECT_FALSE(worker->IsRunning());
  EXPECT_FALSE(worker->IsBusy());
  // Before the repair these waited for ever for a thread that never existed.
  bool ended = FinishesWithin([worker] {
    worker->Stop(true);
    worker->Join();
    worker->WaitUntilIdle();
  }, 2000ms);
  if (!ended) {
    (void)worker;  // leaked: the hung waiter still uses it
    FAIL() << "Stop/Join waited for a thread that was never created";
  }
  // The next start works.
  ASSERT_TRUE(worker->Start("Doubler"));
  worker->Feed(5);
  worker->WaitUntilIdle();
  EXPECT_EQ(worker->Output(), std::vector<int>{10});
  delete worker;
}

}  // namespace
