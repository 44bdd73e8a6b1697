#pragma once
// ValueKey: the engine's tolerant double. Two keys are equal when their values differ by less
// than the larger of their tolerances; every ordering operator builds on that equality, so a
// std::map keyed by ValueKey merges keys that lie within tolerance of each other.
//
// The tolerance is fixed at construction: assignment and the compound operators change only
// the value, and a copy gets the copying type's own default tolerance (1e-9 for ValueKey),
// whatever the source held. Every arithmetic result is a fresh ValueKey with 1e-9, also when
// the operands are TimeKeys.
//
// A scalar on the right is made into a ValueKey (1e-9) first, so the comparison uses the
// larger of this key's tolerance and 1e-9. A scalar on the left compares against a ValueKey
// of the right-hand key's value, so it always works with 1e-9.
//
// Arithmetic never checks its operands: division by zero and overflow give IEEE results.
// Threads: plain value type, no shared state.

#include <cmath>
#include <type_traits>

// Arithmetic types that mix with keys on either side of an operator.
template <typename T>
concept KeyScalar = std::is_arithmetic_v<T>;

class ValueKey {
 public:
  static constexpr double kEpsilon = 1e-9;

  ValueKey() noexcept : value_(0.0), epsilon_(kEpsilon) {}
  ValueKey(double value) : value_(value), epsilon_(kEpsilon) {}  // NOLINT: implicit on purpose
  ValueKey(double value, double epsilon) : value_(value), epsilon_(epsilon) {}
  ValueKey(const ValueKey& other) noexcept : value_(other.value_), epsilon_(kEpsilon) {}

  ValueKey& operator=(const ValueKey& other) noexcept {
    value_ = other.value_;
    return *this;
  }
  ValueKey& SetValue(double value) {
    value_ = value;
    return *this;
  }

  double Value() const { return value_; }
  double Epsilon() const { return epsilon_; }
  float ToFloat() const { return static_cast<float>(value_); }

  // Truncation toward zero, snapped to the next integer away from zero when within tolerance
  // of it: 2.9999999995 gives 3, 2.5 gives 2.
  long long ToIntImpl() const;
  int ToInt() const;
  // +1 when tolerantly >= 0 (a tiny negative value counts as non-negative), else -1 (also NaN).
  int Sign() const;
  bool IsFinite() const;
  // The fractional part is below the double machine epsilon; the key's tolerance plays no part.
  bool IsInteger() const;
  bool IntegerEquals(const ValueKey& other) const;
  // The truncated value rounded up to a multiple of 2..128 (other alignments mean 32); 0 when negative.
  int AlignUp(int alignment) const;
  ValueKey& SetInfinite();

  ValueKey Abs() const { return ValueKey(std::fabs(value_)); }
  ValueKey operator-() const { return ValueKey(-value_); }

  static ValueKey Max();
  static ValueKey Lowest();
  // On tolerant equality the result is b.
  static ValueKey MinOf(const ValueKey& a, const ValueKey& b);
  static ValueKey MaxOf(const ValueKey& a, const ValueKey& b);
  static ValueKey Select(bool flag, const ValueKey& a, const ValueKey& b) { return flag ? ValueKey(a) : ValueKey(b); }
  static ValueKey Select(bool flag, const ValueKey& a, double b) { return flag ? ValueKey(a) : ValueKey(b); }

  // Exact comparisons on the raw values, for hard splits.
  bool LessThan(double other) const { return value_ < other; }
  bool LessThan(const ValueKey& other) const { return value_ < other.value_; }
  bool GreaterThan(double other) const { return value_ > other; }
  bool GreaterThan(const ValueKey& other) const { return value_ > other.value_; }

  ValueKey& operator+=(const ValueKey& other) {
    value_ += other.value_;
    return *this;
  }
  ValueKey& operator-=(const ValueKey& other) {
    value_ -= other.value_;
    return *this;
  }
  ValueKey& operator*=(const ValueKey& other) {
    value_ *= other.value_;
    return *this;
  }
  ValueKey& operator/=(const ValueKey& other) {
    value_ /= other.value_;
    return *this;
  }

  // Strict: |a - b| < max(tolerances). Any NaN makes it false.
  friend bool operator==(const ValueKey& a, const ValueKey& b) {
    double tolerance = a.epsilon_ > b.epsilon_ ? a.epsilon_ : b.epsilon_;
    return std::fabs(a.value_ - b.value_) < tolerance;
  }
  friend bool operator!=(const ValueKey& a, const ValueKey& b) { return !(a == b); }
  friend bool operator<(const ValueKey& a, const ValueKey& b) { return a.value_ < b.value_ && !(a == b); }
  friend bool operator>(const ValueKey& a, const ValueKey& b) { return a.value_ > b.value_ && !(a == b); }
  friend bool operator<=(const ValueKey& a, const ValueKey& b) { return a.value_ < b.value_ || a == b; }
  friend bool operator>=(const ValueKey& a, const ValueKey& b) { return a.value_ > b.value_ || a == b; }

  friend ValueKey operator+(const ValueKey& a, const ValueKey& b) { return ValueKey(a.value_ + b.value_); }
  friend ValueKey operator-(const ValueKey& a, const ValueKey& b) { return ValueKey(a.value_ - b.value_); }
  friend ValueKey operator*(const ValueKey& a, const ValueKey& b) { return ValueKey(a.value_ * b.value_); }
  friend ValueKey operator/(const ValueKey& a, const ValueKey& b) { return ValueKey(a.value_ / b.value_); }

 private:
  double value_;
  double epsilon_;
};

// Scalar on the right: the scalar becomes a ValueKey (1e-9) and the key operator applies.
#define ZENTIQ_VALUEKEY_SCALAR_OPERATOR(Op, Result)                                                  \
  template <KeyScalar T>                                                                             \
  inline Result operator Op(const ValueKey& a, T b) {                                                \
    return a Op ValueKey(static_cast<double>(b));                                                    \
  }                                                                                                  \
  template <KeyScalar T>                                                                             \
  inline Result operator Op(T a, const ValueKey& b) {                                                \
    return ValueKey(static_cast<double>(a)) Op ValueKey(b.Value());                                  \
  }

ZENTIQ_VALUEKEY_SCALAR_OPERATOR(==, bool)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(!=, bool)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(<, bool)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(>, bool)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(<=, bool)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(>=, bool)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(+, ValueKey)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(-, ValueKey)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(*, ValueKey)
ZENTIQ_VALUEKEY_SCALAR_OPERATOR(/, ValueKey)

#undef ZENTIQ_VALUEKEY_SCALAR_OPERATOR
