#pragma once
// Runs a case's checks in a fresh process of the test executable: for a case that needs a
// process-wide state nothing has touched yet, or that leaves one behind that nothing can undo.
// GoogleTest's re-executing death-test child runs only this case, from the start; its failures
// are written to its standard error, which the case shows when it fails here.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace freshprocess {

// In the child: every result of the checks, on any thread, is caught and the failures printed;
// the child's exit code says whether there were any.
[[noreturn]] inline void RunAndExit(const std::function<void()>& checks) {
  int failures = 0;
  {
    ::testing::TestPartResultArray results;
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    checks();
    for (int i = 0; i < results.size(); ++i) {
      const ::testing::TestPartResult& result = results.GetTestPartResult(i);
      if (!result.failed()) continue;
      ++failures;
      std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "unknown",
                   result.line_number(), result.message());
    }
  }
  std::fflush(nullptr);
  std::exit(failures == 0 ? 0 : 1);
}

}  // namespace freshprocess

inline void InFreshProcess(const std::function<void()>& checks) {
  // A fork of this process would carry its state (and only its calling thread): the child
  // starts the executable anew.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(::freshprocess::RunAndExit(checks), ::testing::ExitedWithCode(0), "")
      << "the checks failed in a fresh process (their failures are above)";
}
