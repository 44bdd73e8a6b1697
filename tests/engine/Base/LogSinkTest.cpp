/*
 * Checks the log sink: the level filter, newline trimming, cutting to the buffer size, and the
 * choice between a callback and standard error. The sink's state is process-wide, so the fixture
 * releases it before each test, and a test then calls InitLog with the level and size it needs.
 * Messages are dropped until InitLog has run, while lock reports reach their callback without it.
 */
#include "Base/LogSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds its own copy of the text, so an entry does not depend on the sink's buffer after the
// callback returns.
struct LogSinkCaptured {
  int level;
  std::string text;
};

std::vector<LogSinkCaptured> g_logSinkMessages;
std::vector<std::string> g_locks;

void Capture(void*, int level, const char* text, const char*, int, void*) { g_logSinkMessages.push_back({level, text}); }
void LogSinkCaptureLock(void*, const char* name, const char* kind, int locked, const char*, int, void*) {
  g_locks.push_back(std::string(name) + "|" + kind + "|" + std::to_string(locked));
}

class LogSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_logSinkMessages.clear();
    g_locks.clear();
    // Earlier tests may leave the log initialised, as TearDown below does. Without this call the
    // test of the uninitialised sink would see its message delivered.
    ReleaseLog();
    SetLogCallback(&Capture);
    SetLockLogCallback(&LogSinkCaptureLock);
  }
  void TearDown() override {
    SetLogCallback(nullptr);
    SetLockLogCallback(nullptr);
    InitLog(1, 1024, nullptr);
  }
};

TEST_F(LogSinkTest, NothingIsDeliveredBeforeInitButLockReportsAre) {
  LogPrint(LOG_ERR, __FILE__, __LINE__, "lost");
  LogLockStatus("Q", "StatusLock", 1, __FILE__, __LINE__);
  EXPECT_TRUE(g_logSinkMessages.empty());
  ASSERT_EQ(g_locks.size(), 1u);
  EXPECT_EQ(g_locks[0], "Q|StatusLock|1");
}

TEST_F(LogSinkTest, LevelsBelowTheMinimumAreDropped) {
  ASSERT_TRUE(InitLog(1, 1024, nullptr));
  LogPrint(0, __FILE__, __LINE__, "debug");
  LogPrint(1, __FILE__, __LINE__, "info");
  // The filter is a plain lower bound: 1 passes a minimum of 1, and 7 passes with its number
  // unchanged.
  LogPrint(7, __FILE__, __LINE__, "seven");
  ASSERT_EQ(g_logSinkMessages.size(), 2u);
  EXPECT_EQ(g_logSinkMessages[0].text, "info");
  EXPECT_EQ(g_logSinkMessages[1].level, 7);
}

TEST_F(LogSinkTest, OneTrailingNewlineIsRemoved) {
  ASSERT_TRUE(InitLog(0, 1024, nullptr));
  LogPrint(1, __FILE__, __LINE__, "a\n");
  LogPrint(1, __FILE__, __LINE__, "b\n\n");
  // Empty text has no last character to inspect for a newline, and it still counts as a message of
  // its own.
  LogPrint(1, __FILE__, __LINE__, "%s", "");
  ASSERT_EQ(g_logSinkMessages.size(), 3u);
  EXPECT_EQ(g_logSinkMessages[0].text, "a");
  EXPECT_EQ(g_logSinkMessages[1].text, "b\n");
  EXPECT_EQ(g_logSinkMessages[2].text, "");
}

TEST_F(LogSinkTest, LongTextIsCutToTheBufferAndResizingTakesEffect) {
  ASSERT_TRUE(InitLog(0, 1024, nullptr));
  std::string longText(2000, 'x');
  LogPrint(1, __FILE__, __LINE__, "%s", longText.c_str());
  // InitLog may be called again without a release, and the new size applies to the next message.
  // One place is kept for the terminating zero, so 1024 leaves 1023 characters and 16 leaves 15.
  ASSERT_TRUE(InitLog(0, 16, nullptr));
  LogPrint(1, __FILE__, __LINE__, "%s", longText.c_str());
  ASSERT_EQ(g_logSinkMessages.size(), 2u);
  EXPECT_EQ(g_logSinkMessages[0].text.size(), 1023u);
  EXPECT_EQ(g_logSinkMessages[1].text.size(), 15u);
}

TEST_F(LogSinkTest, WithoutCallbacksTextGoesToStandardError) {
  SetLogCallback(nullptr);
  SetLockLogCallback(nullptr);
  ASSERT_TRUE(InitLog(0, 1024, nullptr));
  testing::internal::CaptureStderr();
  LogPrint(1, __FILE__, __LINE__, "hello %d", 5);
  LogLockStatus("Q", "StatusLock", 1, __FILE__, __LINE__);
  // On standard error each entry ends in a newline, which the text given to a callback does not
  // carry.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hello 5\n<Q> [StatusLock:1]\n");
  ReleaseLog();
  testing::internal::CaptureStderr();
  // After the release a lock report without a callback disappears, unlike one with a callback,
  // which needs no initialised log.
  LogLockStatus("Q", "StatusLock", 1, __FILE__, __LINE__);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LocalDateTimeTest, TextMatchesTheRecord) {
  std::string text;
  // The text and the record come from one call and so describe the same second; two calls could
  // fall on either side of a change.
  LocalDateTime now = GetLocalDateTime(&text);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  EXPECT_EQ(text, expected);
  EXPECT_GE(now.year, 2024);
  // The text is optional: a null pointer is accepted when only the record is wanted.
  GetLocalDateTime(nullptr);
}

}  // namespace
