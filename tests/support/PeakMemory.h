#pragma once
// The peak memory a piece of work takes, measured in a forked child: the test's own allocations
// and those of earlier tests do not count, and a failure to bound it cannot take the test
// process down with it.

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// A bound on a peak's growth (KiB) as it holds under AddressSanitizer too: the shadow memory
// adds an eighth of what the work touches, the redzones and the sanitizer's allocator some MiB.
inline long PeakBoundKiB(long kib) {
#if defined(__SANITIZE_ADDRESS__)
  return kib + kib / 8 + 8 * 1024;
#else
  return kib;
#endif
}

// Under ThreadSanitizer every byte the work reads or writes has shadow memory of several times its
// size, resident from then on: a bound on a peak there measures the sanitizer, not the code.
#if defined(__SANITIZE_THREAD__)
#define SKIP_PEAK_BOUND_UNDER_THREAD_SANITIZER() \
  GTEST_SKIP() << "the thread sanitizer's shadow memory grows with every byte the work touches"
#else
#define SKIP_PEAK_BOUND_UNDER_THREAD_SANITIZER() static_cast<void>(0)
#endif

// How far the peak resident set grew (KiB) while work ran; -1 when work returned false or threw,
// or the child died.
inline long PeakRssGrowthKiB(const std::function<bool()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::close(fds[0]);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    // An exception must not leave the child running the rest of the tests.
    bool ok = false;
    try {
      ok = work();
    } catch (...) {
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const long growth = ok ? after.ru_maxrss - before.ru_maxrss : -1;
    (void)!::write(fds[1], &growth, sizeof growth);
#if defined(__SANITIZE_THREAD__)
    // The race detector's check at _exit counts the threads the parent had ended but not yet
    // joined (its timers' are joined lazily) as the child's, never joined: none of it is the
    // child's. Its races were reported as they happened.
    ::syscall(SYS_exit_group, 0);
#endif
    ::_exit(0);
  }
  ::close(fds[1]);
  long growth = -1;
  if (::read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return growth;
}
