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

#ifdef ZENTIQ_RACE_DETECTOR
#include <sanitizer/tsan_interface.h>
inline void RaceDetectorHandOver(const void* at) { __tsan_release(const_cast<void*>(at)); }
inline void RaceDetectorTakeOver(const void* at) { __tsan_acquire(const_cast<void*>(at)); }
#else
inline void RaceDetectorHandOver(const void*) {}
inline void RaceDetectorTakeOver(const void*) {}
#endif
