/*
 * Checks that thread names are cut to what the kernel accepts and reach the right thread, and that
 * NamedCondition can time out. KernelThreadName does the cutting, SetCurrentThreadName applies the
 * result to the calling thread or to a given one, and NameOf reads it back from the system.
 */
#include "Base/ThreadName.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

#include "Base/NamedCondition.h"

namespace {

// The zeroed buffer yields an empty string if the call fails and writes nothing.
std::string NameOf(pthread_t thread) {
  char buffer[64] = {};
  pthread_getname_np(thread, buffer, sizeof buffer);
  return buffer;
}

// Linux allows 16 bytes with the terminator and refuses longer names instead of cutting them. A
// character that would cross the limit is dropped whole, so the name stays valid UTF-8.
TEST(ThreadNameTest, KernelNamesAreCutToFifteenBytesOnACharacterBoundary) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"short", "Timer", "Timer"},
      {"exactly fifteen", "AIInferenceSer1", "AIInferenceSer1"},
      {"long ascii", "VideoExport FrameSender", "VideoExport Fra"},
      // 14 ASCII bytes and a two-byte character that would end at byte 16.
      {"two-byte char across the limit", "abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},
      // 13 ASCII bytes and a three-byte character ending at byte 16.
      {"three-byte char across the limit", "abcdefghijklm\xE2\x82\xACz", "abcdefghijklm"},
      {"char ending at the limit", "abcdefghijklm\xC3\xA9xyz", "abcdefghijklm\xC3\xA9"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KernelThreadName(c.input), c.expected);
  }
}

TEST(ThreadNameTest, NamesTheCallingThreadOrTheGivenThread) {
  std::string seen;
  std::thread calling([&seen] {
    SetCurrentThreadName("Enhance thread");
    seen = NameOf(pthread_self());
  });
  calling.join();
  // Reading seen needs no lock, because join has ordered the thread's write before it.
  EXPECT_EQ(seen, "Enhance thread");

  NamedCondition release("release");
  std::atomic<bool> done{false};
  // The short wait bounds the delay if the notification falls between the check of done and the
  // wait.
  std::thread other([&] {
    while (!done.load()) release.WaitFor(10);
  });
  SetCurrentThreadName("VideoExport FrameSender", &other);
  // The other thread must still be running here for its handle to be usable, so done is set
  // afterwards.
  EXPECT_EQ(NameOf(other.native_handle()), "VideoExport Fra");
  done.store(true);
  release.NotifyAll();
  other.join();
}

TEST(NamedConditionTest, WaitForTimesOutWithoutANotification) {
  NamedCondition condition("idle");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(condition.WaitFor(10));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9));
  EXPECT_EQ(condition.Name(), "idle");
}

}  // namespace
