/*
 * Checks the text that exceptions report: the bare message by default, or message, function and
 * file with line in verbose mode. That mode is one switch shared by all exceptions, so tests turn
 * it on through a guard that turns it off again.
 */
#include "Base/BVException.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

class VerboseGuard {
 public:
  explicit VerboseGuard(bool on) { BVException::SetVerbose(on); }
  // Runs even when an assertion leaves the test early. It sets false rather than the former value,
  // so an inner guard would also end an outer one.
  ~VerboseGuard() { BVException::SetVerbose(false); }
};

TEST(BVExceptionTest, WhatIsTheBareMessageByDefault) {
  BVException e("rename failed", "AtomicRename", "CrashSafeFile", 44);
  EXPECT_STREQ(e.what(), "rename failed");
}

TEST(BVExceptionTest, VerboseWhatJoinsTheFacts) {
  VerboseGuard verbose(true);
  BVException e("rename failed", "AtomicRename", "CrashSafeFile", 44);
  EXPECT_STREQ(e.what(), "Exception: rename failed\nFunction: AtomicRename()\nFile: CrashSafeFile:44");
}

// The mode counts when what() is called, not when the exception is built.
TEST(BVExceptionTest, VerboseTurnedOnLaterStillExplainsTheException) {
  BVException e("late", "Load", "Config", 7);
  VerboseGuard verbose(true);
  EXPECT_STREQ(e.what(), "Exception: late\nFunction: Load()\nFile: Config:7");
}

TEST(BVExceptionTest, ErrnoKinds) {
  EXPECT_STREQ(ErrnoException(0, "f", "x", 1).what(), "");
  EXPECT_STREQ(ErrnoException(ENOENT, "f", "x", 1).what(), std::strerror(ENOENT));
  // Copied into a string because the temporary exception, and the text what() points to, end with
  // this statement.
  std::string zero = LastErrorException(0, "f", "x", 1).what();
  EXPECT_EQ(zero, "Error Code (0) \nError Message : " + SystemErrorText(0) + " \n");
  FileOperations::FileException fromText("/tmp/a", "bad header", "Load", "x", 1);
  EXPECT_EQ(fromText.Code(), 0);
  EXPECT_STREQ(fromText.what(), "bad header");
  EXPECT_EQ(fromText.GetPath(), "/tmp/a");
}

TEST(BVExceptionTest, CopiesAndCausesKeepTheText) {
  SerializationException original("bad json", "Unserialize", "x", 3);
  SerializationException copy(original);
  EXPECT_STREQ(copy.what(), original.what());
  BVException wrapped(std::runtime_error("cause"), "Wrap", "x", 4);
  EXPECT_STREQ(wrapped.what(), "cause");
  try {
    throw copy;
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "bad json");
  }
}

TEST(StringFormatTest, FormatsToExactLength) {
  EXPECT_EQ(StringFormat("%s-%d", "a", 12), "a-12");
  EXPECT_EQ(StringFormat("%s", ""), "");
}

}  // namespace
