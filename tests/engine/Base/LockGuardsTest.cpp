/*
 * Checks two scoped mutex guards that do not wait: on a taken mutex they throw or return false.
 * The fixture installs callbacks that turn lock reports and log messages into strings in two
 * global vectors, which the tests compare whole. LockWithStatusLog reports through the lock
 * callback, AutoLock through the ordinary message log. The last test examines LockException alone,
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Base/AutoLock.h"
#include "Base/LockException.h"
#include "Base/LockWithStatusLog.h"
#include "Base/LogSink.h"

namespace {

std::vector<std::string> g_lockReports;
std::vector<std::string> g_messages;

// Builds entries such as "Render|StatusLock|1", where 1 means locked and 0 unlocked. File and line
// are left out so that the expected strings survive edits to the sources.
void CaptureLock(void*, const char* name, const char* kind, int locked, const char*, int, void*) {
  g_lockReports.push_back(std::string(name) + "|" + kind + "|" + std::to_string(locked));
}
void CaptureMessage(void*, int level, const char* text, const char*, int, void*) {
  g_messages.push_back(std::to_string(level) + " " + text);
}

class LockGuardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lockReports.clear();
    g_messages.clear();
    // AutoLock logs at level 0, so the minimum has to be 0 here; with a minimum of 1 its messages
    // would never reach the callback.
    InitLog(0, 1024, nullptr);
    SetLockLogCallback(&CaptureLock);
    SetLogCallback(&CaptureMessage);
  }
  void TearDown() override {
    SetLockLogCallback(nullptr);
    SetLogCallback(nullptr);
    InitLog(1, 1024, nullptr);
  }
  std::mutex mutex_;
};

TEST_F(LockGuardsTest, StatusGuardHoldsTheMutexAndReportsLockAndUnlock) {
  {
    // The last argument true makes the constructor take the lock; with false the guard starts
    // unlocked and the test calls Lock or TryLock itself.
    LockWithStatusLog guard("Render", &mutex_, true);
    EXPECT_TRUE(guard.IsLocked());
    EXPECT_FALSE(mutex_.try_lock());
    ASSERT_EQ(g_lockReports, std::vector<std::string>{"Render|StatusLock|1"});
  }
  EXPECT_EQ(g_lockReports, (std::vector<std::string>{"Render|StatusLock|1", "Render|StatusLock|0"}));
  // The reports alone do not prove that the mutex is free, so it is taken once more. It must be
  // released again, because destroying a locked std::mutex is undefined.
  ASSERT_TRUE(mutex_.try_lock());
  mutex_.unlock();
}

TEST_F(LockGuardsTest, SecondGuardOnAHeldMutexThrowsAtOnce) {
  LockWithStatusLog first("Queue", &mutex_, true);
  try {
    LockWithStatusLog second("Queue", &mutex_, true);
    FAIL() << "no exception";
  } catch (const LockException& e) {
    EXPECT_STREQ(e.what(), "Queue lock exception");
    EXPECT_EQ(e.Function(), "Lock");
    EXPECT_EQ(e.LockName(), "Queue");
    EXPECT_TRUE(e.IsLocking());
  }
  EXPECT_TRUE(first.IsLocked());
}

TEST_F(LockGuardsTest, UnlockingTwiceThrowsAnUnlockException) {
  LockWithStatusLog guard("Decoder", &mutex_, false);
  guard.Lock();
  guard.Unlock();
  try {
    // The first Unlock already gave the mutex up, so this call has to end in the exception.
    guard.Unlock();
    FAIL() << "no exception";
  } catch (const LockException& e) {
    EXPECT_STREQ(e.what(), "Decoder unlock exception");
    EXPECT_EQ(e.Function(), "Unlock");
    EXPECT_FALSE(e.IsLocking());
  }
}

TEST_F(LockGuardsTest, TryLockOnAHeldMutexFailsSilently) {
  std::lock_guard<std::mutex> held(mutex_);
  LockWithStatusLog guard("Held", &mutex_, false);
  EXPECT_FALSE(guard.TryLock());
  EXPECT_FALSE(guard.IsLocked());
  EXPECT_TRUE(g_lockReports.empty());
}

TEST_F(LockGuardsTest, AutoLockLogsAtDebugLevelAndThrowsOnContention) {
  {
    AutoLock guard(&mutex_, "player");
    EXPECT_FALSE(mutex_.try_lock());
    try {
      AutoLock second(&mutex_, "player");
      FAIL() << "no exception";
    } catch (const LockException& e) {
      EXPECT_STREQ(e.what(), "player lock exception");
      EXPECT_EQ(e.Function(), "AutoLock");
    }
  }
  // The second guard failed in its constructor and left no message, so only the first guard's pair
  // appears, each with its level 0 in front.
  EXPECT_EQ(g_messages, (std::vector<std::string>{"0 auto lock player", "0 auto unlock player"}));
  ASSERT_TRUE(mutex_.try_lock());
  mutex_.unlock();
}

TEST(LockExceptionTest, LongNamesAreNeverCutAndCopiesKeepTheFacts) {
  // The name is longer than the 1024 bytes given to InitLog above, yet what() returns all 3000
  // characters plus the suffix.
  std::string name(3000, 'n');
  LockException original(name, false, "Unlock", "file.cpp", 12);
  LockException copy(original);
  EXPECT_EQ(std::string(copy.what()), name + " unlock exception");
  EXPECT_EQ(copy.LockName(), name);
  EXPECT_EQ(copy.Line(), 12);
}

}  // namespace
