#pragma once
// Hand-overs between threads that ThreadSanitizer cannot see, told to it: a thread pool of an
// uninstrumented library (ONNX Runtime's intra-op pool, the OpenMP runtime, Qt's event queue)
// passes work on through its own spins and atomics. HandOver on the giving side orders what it
// wrote before TakeOver on the same address on the taking side. Nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define ZENTIQ_RACE_DETECTOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZENTIQ_RACE_DETECTOR 1
#endif
#endif

//
// RaceDetectorOursRanHere names a thread a library started, where a function of ours runs, once:
// the detector may lose the stack of an access made there long before, and the check of its
// reports (tests/sanitize/race-reports.sh, which looks for this name) must not count such a stack
// the library's.

#ifdef ZENTIQ_RACE_DETECTOR
#include <pthread.h>
#include <sanitizer/tsan_interface.h>
inline void RaceDetectorHandOver(const void* at) { __tsan_release(const_cast<void*>(at)); }
inline void RaceDetectorTakeOver(const void* at) { __tsan_acquire(const_cast<void*>(at)); }
inline void RaceDetectorOursRanHere() {
  thread_local bool named = false;
  if (!named) {
    named = true;
    pthread_setname_np(pthread_self(), "zentiq-ran-ours");
  }
}
#else
inline void RaceDetectorHandOver(const void*) {}
inline void RaceDetectorTakeOver(const void*) {}
inline void RaceDetectorOursRanHere() {}
#endif
