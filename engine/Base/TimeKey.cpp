/*
 * Converts times in milliseconds to whole seconds, milliseconds, microseconds and frame numbers,
 * and frames back to times. The fps overloads turn the rate into a frame duration and pass it to
 * the duration overloads, so both follow the same arithmetic.
 */
#include "Base/TimeKey.h"

#include <climits>

namespace {
// Adds half a unit in the direction of sign, then the cast truncates: -2.5 becomes -3.0 and gives
// -3.
long long RoundScaled(double scaled, int sign) {
  double rounded = scaled + 0.5 * sign;
  // Out-of-range times have no meaningful count; saturate rather than overflow.
  if (std::isnan(rounded)) return 0;
  if (rounded >= 9223372036854775807.0) return LLONG_MAX;
  if (rounded <= -9223372036854775808.0) return LLONG_MIN;
  return static_cast<long long>(rounded);
}

TimeKey FrameDuration(double fps) { return TimeKey(1000.0 / fps); }
}  // namespace

long long TimeKey::ToSeconds() const { return RoundScaled(Value() / 1000.0, Sign()); }

long long TimeKey::ToMilliseconds() const { return RoundScaled(Value(), Sign()); }

long long TimeKey::ToMicroseconds() const { return RoundScaled(Value() * 1000.0, Sign()); }

TimeKey TimeKey::FromFrame(long long frame, double fps) { return FromFrame(frame, FrameDuration(fps)); }

TimeKey TimeKey::FromFrame(long long frame, const TimeKey& frameDuration) {
  return TimeKey(static_cast<double>(frame) * frameDuration);
}

long long TimeKey::ToFrame(double fps) const { return ToFrame(FrameDuration(fps)); }

long long TimeKey::ToFrame(const TimeKey& frameDuration) const {
  // The quotient is a plain ValueKey, so snapping works in frames, not milliseconds. 100 ms at 25
  // fps is 2.5 and gives frame 2, which AlignToFrame turns into 80 ms.
  ValueKey quotient = *this / frameDuration;
  return quotient.ToIntImpl();
}

TimeKey TimeKey::AlignToFrame(double fps) const { return AlignToFrame(FrameDuration(fps)); }

TimeKey TimeKey::AlignToFrame(const TimeKey& frameDuration) const {
  return TimeKey(frameDuration * ToFrame(frameDuration));
}
