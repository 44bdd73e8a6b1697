/*
 * Turns a double into a reduced fraction in thousandths and answers value questions from the exact
 * double when one is held, from the two integers otherwise. The constructor saturates and
 * truncates first, then Normalize reduces the result in place through Gcd.
 */
#include "Base/Rational.h"

#include <climits>
#include <cstdlib>

#include "Base/BVException.h"

namespace {
// The thousandfold of a value beyond the int range has no meaningful fraction; saturate
// instead of overflowing.
int ThousandthsOf(double value) {
  double scaled = value * 1000.0;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return INT_MAX;
  if (scaled <= -2147483648.0) return INT_MIN;
  // Truncates toward zero: 0.0625 scales to 62.5 and gives 62, which the constructor reduces from
  // 62/1000 to 31/500.
  return static_cast<int>(scaled);
}
}  // namespace

Rational::Rational(double value)
    : numerator_(ThousandthsOf(value)), denominator_(1000), exact_(std::make_shared<const ValueKey>(value)) {
  Normalize(numerator_, denominator_);
}

ValueKey Rational::ToValueKey() const {
  if (exact_) return ValueKey(*exact_);
  if (numerator_ != 0 && denominator_ != 0) return ValueKey(1.0 * numerator_ / denominator_);
  return ValueKey(0.0);
}

int64_t Rational::ToAVRational() const {
  // The casts through uint32_t keep a negative numerator's sign bits out of the denominator's
  // half.
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(denominator_)) << 32) |
                              static_cast<uint32_t>(numerator_));
}

bool Rational::IsValid() const { return exact_ != nullptr || (numerator_ != 0 && denominator_ != 0); }

bool Rational::IsPositive() const {
  if (exact_) return *exact_ > 0;
  return numerator_ > 0 && denominator_ > 0;
}

void Rational::Normalize(int& numerator, int& denominator) {
  // An engine exception, so that callers catching std::exception see it.
  if (denominator == 0) throw ArithmeticException("Zero denominator", "Normalize", __FILE_NAME__, __LINE__);
  if (numerator == 0) {
    denominator = 1;
    return;
  }
  // Taken in 64 bits because the magnitude of INT_MIN does not fit an int.
  long long g = Gcd(std::llabs(numerator), std::llabs(denominator));
  long long n = numerator / g;
  long long d = denominator / g;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  numerator = static_cast<int>(n);
  denominator = static_cast<int>(d);
}

long long Gcd(long long a, long long b) { return b == 0 ? a : Gcd(b, a % b); }
