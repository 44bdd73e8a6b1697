#pragma once
// TimeKey: a ValueKey holding a time in milliseconds, equal within 0.0005 ms. Results of key
// arithmetic are plain ValueKeys; TimeKey(const ValueKey&) turns them back into times.
// ToMicroseconds is the integer key of time-ordered keyframe maps.
// Threads: plain value type, no shared state.

#include "Base/ValueKey.h"

class TimeKey : public ValueKey {
 public:
  static constexpr double kEpsilon = 0.0005;

  TimeKey() : ValueKey(0.0, kEpsilon) {}
  TimeKey(double milliseconds) : ValueKey(milliseconds, kEpsilon) {}  // NOLINT: implicit on purpose
  TimeKey(const ValueKey& other) : ValueKey(other.Value(), kEpsilon) {}  // NOLINT: implicit on purpose
  TimeKey(const TimeKey& other) : ValueKey(other.Value(), kEpsilon) {}

  TimeKey& operator=(const TimeKey& other) {
    SetValue(other.Value());
    return *this;
  }
  TimeKey& operator=(const ValueKey& other) {
    SetValue(other.Value());
    return *this;
  }
  TimeKey& operator=(double milliseconds) {
    SetValue(milliseconds);
    return *this;
  }

  // Rounded half away from zero; the sign is decided on the unscaled time, with its tolerance.
  long long ToSeconds() const;
  long long ToMilliseconds() const;
  long long ToMicroseconds() const;

  static TimeKey FromFrame(long long frame, double fps);
  static TimeKey FromFrame(long long frame, const TimeKey& frameDuration);
  // Truncated toward zero, snapped to the next frame when within 1e-9 frames of it.
  long long ToFrame(double fps) const;
  long long ToFrame(const TimeKey& frameDuration) const;
  // The start time of the frame that contains this time.
  TimeKey AlignToFrame(double fps) const;
  TimeKey AlignToFrame(const TimeKey& frameDuration) const;
};

// The start of every timeline; an inline variable so sources compiled together share one.
inline const TimeKey kTimeZero(0.0);
