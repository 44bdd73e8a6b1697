/*
 * Checks that Rational holds a fraction of two ints and, when built from a double, the exact
 * double beside it. ToValueKey returns that double if there is one and otherwise the quotient.
 * Normalize and Gcd reduce fractions on their own, and integer construction does not apply them.
 */
#include "Base/Rational.h"

#include <gtest/gtest.h>

#include <utility>

#include "Base/BVException.h"

namespace {

TEST(RationalTest, IntegerFractionsAreStoredUnchanged) {
  Rational r(30000, 1001);
  EXPECT_EQ(r.Numerator(), 30000);
  EXPECT_EQ(r.Denominator(), 1001);
  EXPECT_FALSE(r.HasValueKey());
  EXPECT_NEAR(r.ToValueKey().Value(), 29.97002997, 1e-8);

  // Signs stay where they were given: -30/-1 evaluates to 30.0, yet IsPositive is false.
  Rational negative(-30, -1);
  EXPECT_EQ(negative.Numerator(), -30);
  EXPECT_EQ(negative.Denominator(), -1);
  EXPECT_FALSE(negative.IsPositive());
  EXPECT_EQ(negative.ToValueKey().Value(), 30.0);

  // As integers 0/1 counts as invalid, while a Rational made from the double 0.0 is valid. A zero
  // denominator gives the value 0.0 instead of dividing.
  EXPECT_FALSE(Rational(0, 1).IsValid());
  EXPECT_FALSE(Rational(1, 0).IsValid());
  EXPECT_EQ(Rational(1, 0).ToValueKey().Value(), 0.0);
  EXPECT_FALSE(Rational().IsValid());
}

TEST(RationalTest, FromDoubleKeepsTheExactValueBesideTheReducedThousandths) {
  struct Case {
    double value;
    int numerator;
    int denominator;
  } cases[] = {{29.97, 2997, 100}, {23.976, 2997, 125}, {0.3127, 39, 125}, {1.001, 1, 1},
               {-1.5, -3, 2},      {25.0, 25, 1},      {0.0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Rational r(c.value);
    EXPECT_EQ(r.Numerator(), c.numerator);
    EXPECT_EQ(r.Denominator(), c.denominator);
    EXPECT_TRUE(r.HasValueKey());
    EXPECT_EQ(r.ToValueKey().Value(), c.value);
    EXPECT_TRUE(r.IsValid());
  }
  EXPECT_FALSE(Rational(0.0).IsPositive());
  EXPECT_TRUE(Rational(0.5).IsPositive());
  EXPECT_TRUE(Rational(25.0) == Rational(25, 1));
  EXPECT_FALSE(Rational(25.0) == Rational(24, 1));
}

TEST(RationalTest, CopiesKeepTheExactValue) {
  Rational source(0.3127);
  Rational assigned(1, 2);
  assigned = source;
  EXPECT_TRUE(assigned.HasValueKey());
  EXPECT_EQ(assigned.ToValueKey().Value(), 0.3127);
  Rational moved(std::move(assigned));
  EXPECT_EQ(moved.ToValueKey().Value(), 0.3127);
  EXPECT_EQ(moved.Numerator(), 39);
}

TEST(RationalTest, NormalizeReducesAndMovesTheSign) {
  int n = 6, d = -4;
  Rational::Normalize(n, d);
  EXPECT_EQ(n, -3);
  EXPECT_EQ(d, 2);
  // Zero has one normal form, 0/1, whatever the denominator was.
  n = 0;
  d = -7;
  Rational::Normalize(n, d);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(Gcd(12, 18), 6);
}

TEST(RationalTest, ZeroDenominatorThrowsAnEngineException) {
  int n = 3, d = 0;
  try {
    Rational::Normalize(n, d);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Zero denominator");
    EXPECT_NE(dynamic_cast<const ArithmeticException*>(&e), nullptr);
  }
  // The failed call must leave both arguments as they were.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(d, 0);
}

}  // namespace
