/*
 * Implements the integer conversions, tests and limits of the tolerant number. ToIntImpl
 * truncates, then lets the tolerant equality decide whether to snap to the neighbour Sign points
 * at; ToInt and IntegerEquals build on it. AlignUp truncates without that snap.
 */
#include "Base/ValueKey.h"

#include <cfloat>
#include <climits>

namespace {
// Out-of-range conversions are undefined in C++; callers do not rely on the number given for
// NaN, infinities or values beyond the range, so saturate and give 0 for NaN.
long long TruncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  // LLONG_MAX has no exact double; the literal rounds to 2^63, the first value that does not fit.
  if (value >= 9223372036854775807.0) return LLONG_MAX;
  if (value <= -9223372036854775808.0) return LLONG_MIN;
  return static_cast<long long>(value);
}

int TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(value);
}

bool IsSupportedAlignment(int alignment) {
  switch (alignment) {
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
    case 128:
      return true;
    default:
      return false;
  }
}
}  // namespace

long long ValueKey::ToIntImpl() const {
  long long truncated = TruncateToInt64(value_);
  // At the limits, adding Sign() below could overflow.
  if (truncated == LLONG_MAX || truncated == LLONG_MIN) return truncated;
  long long next = truncated + Sign();
  // For -2.9999999995, truncated is -2 and next is -3, which lies within tolerance and is
  // returned.
  if (*this == static_cast<double>(next)) return next;
  return truncated;
}

int ValueKey::ToInt() const { return static_cast<int>(ToIntImpl()); }

int ValueKey::Sign() const { return *this >= 0.0 ? 1 : -1; }

// NaN fails both comparisons, so it counts as not finite.
bool ValueKey::IsFinite() const { return value_ >= -DBL_MAX && value_ <= DBL_MAX; }

bool ValueKey::IsInteger() const {
  double integral = 0.0;
  double fraction = std::modf(value_, &integral);
  return std::fabs(fraction) < DBL_EPSILON;
}

bool ValueKey::IntegerEquals(const ValueKey& other) const {
  return IsInteger() && other.IsInteger() && ToInt() == other.ToInt();
}

int ValueKey::AlignUp(int alignment) const {
  int truncated = TruncateToInt32(value_);
  if (truncated < 0) return 0;
  if (!IsSupportedAlignment(alignment)) alignment = 32;
  // The mask works only for powers of two, which the check above ensures. With 32, 33 becomes 64
  // and 64 stays 64. The sum is 64-bit so that values near INT_MAX do not overflow it.
  long long aligned = (static_cast<long long>(truncated) + alignment - 1) & ~static_cast<long long>(alignment - 1);
  return static_cast<int>(aligned);
}

ValueKey& ValueKey::SetInfinite() {
  value_ = HUGE_VAL;
  return *this;
}

ValueKey ValueKey::Max() { return ValueKey(DBL_MAX); }

ValueKey ValueKey::Lowest() { return ValueKey(-DBL_MAX); }

ValueKey ValueKey::MinOf(const ValueKey& a, const ValueKey& b) { return a < b ? ValueKey(a) : ValueKey(b); }

ValueKey ValueKey::MaxOf(const ValueKey& a, const ValueKey& b) { return a > b ? ValueKey(a) : ValueKey(b); }
