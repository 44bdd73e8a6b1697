#pragma once
// Rational: a 32-bit integer fraction (frame rates, time bases, colour-parameter values) that
// may also hold the exact double it was made from. Copies share the exact value, which is
// never changed after construction.
// Threads: plain value type; the shared exact value is only read.

#include <cstdint>
#include <memory>

#include "Base/ValueKey.h"

class Rational {
 public:
  // 0/0: not valid, no exact value.
  Rational() = default;
  // Stored unchanged: no reduction, no sign move, no check of the denominator.
  Rational(int numerator, int denominator) : numerator_(numerator), denominator_(denominator) {}
  // The fraction is the value in thousandths, reduced; the exact value is kept beside it.
  explicit Rational(double value);

  int Numerator() const { return numerator_; }
  int Denominator() const { return denominator_; }
  bool HasValueKey() const { return exact_ != nullptr; }
  // The exact value when held, else numerator / denominator (0 when either is 0).
  ValueKey ToValueKey() const;
  bool IsValid() const;
  // FFmpeg's AVRational as one 64-bit value: the numerator in the low 32 bits, the denominator
  // in the high 32 bits (the struct's layout), so this header needs no FFmpeg header.
  int64_t ToAVRational() const;
  bool IsPositive() const;

  // Tolerant equality of the two ToValueKey results.
  bool operator==(const Rational& other) const { return ToValueKey() == other.ToValueKey(); }

  // Reduces a fraction in place and moves the sign onto the numerator. Throws
  // ArithmeticException("Zero denominator") for a zero denominator.
  static void Normalize(int& numerator, int& denominator);

 private:
  int numerator_ = 0;
  int denominator_ = 0;
  std::shared_ptr<const ValueKey> exact_;
};

// Greatest common divisor (Euclid, on signed 64-bit integers).
long long Gcd(long long a, long long b);
