/*
 * Pins down how ValueKey and TimeKey compare, convert and round. Comparison operators call two
 * keys equal when they differ by less than the larger of their tolerances, by default 1e-9 for
 * ValueKey and 0.0005 for TimeKey. The tolerance belongs to the object and does not travel with
 * the value, so the type or object that receives a result decides how it compares later. A few
 * methods work on the raw value instead, and the tests set them against the operators.
 */
#include "Base/ValueKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "Base/TimeKey.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(ValueKeyTest, EqualityIsStrictWithinTheLargerTolerance) {
  EXPECT_TRUE(ValueKey(1.0) == ValueKey(1.0 + 5e-10));
  EXPECT_FALSE(ValueKey(1.0) == ValueKey(1.0 + 2e-9));
  EXPECT_TRUE(ValueKey(1.0) != ValueKey(1.0 + 2e-9));
  // The time tolerance applies whichever side holds it.
  EXPECT_TRUE(TimeKey(100.0) == ValueKey(100.0004));
  EXPECT_TRUE(ValueKey(100.0004) == TimeKey(100.0));
  // A gap of about the whole tolerance already makes the keys differ.
  EXPECT_FALSE(TimeKey(100.0) == TimeKey(100.0005));
}

TEST(ValueKeyTest, OrderingTreatsKeysWithinToleranceAsEqual) {
  // 0.0004 is inside the tolerance, so neither key is less; 0.001 below is outside it.
  EXPECT_FALSE(TimeKey(100.0) < TimeKey(100.0004));
  EXPECT_TRUE(TimeKey(100.0) <= TimeKey(100.0004));
  EXPECT_TRUE(TimeKey(100.0) >= TimeKey(100.0004));
  EXPECT_TRUE(TimeKey(100.0) < TimeKey(100.001));
  EXPECT_TRUE(ValueKey(2.0) > 1);
  EXPECT_TRUE(ValueKey(2.0) > 1LL);
  EXPECT_TRUE(ValueKey(0.5f) <= 0.5f);
}

TEST(ValueKeyTest, ExactComparisonsIgnoreTheTolerance) {
  ValueKey k(0.3);
  // The operator sees 5e-10 as a tie, while LessThan and GreaterThan compare the raw values.
  EXPECT_FALSE(k < 0.3 + 5e-10);
  EXPECT_TRUE(k.LessThan(0.3 + 5e-10));
  EXPECT_TRUE(ValueKey(0.3 + 5e-10).GreaterThan(k));
}

TEST(ValueKeyTest, ScalarOnTheLeftComparesWithTheDefaultTolerance) {
  TimeKey t(100.0);
  EXPECT_FALSE(t > 99.9997);  // 0.0005 applies
  EXPECT_TRUE(99.9997 < t);   // 1e-9 applies
  // Operand order changes the answer: with the scalar on the left 0.0004 is a difference, with the
  // key on the left it is not.
  EXPECT_TRUE(100.0004 != t);
  EXPECT_TRUE(t == 100.0004);
}

TEST(ValueKeyTest, NaNComparesUnequalToEverything) {
  ValueKey nan(kNaN);
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < 1.0);
  EXPECT_FALSE(nan > 1.0);
  EXPECT_FALSE(nan <= 1.0);
  EXPECT_FALSE(nan >= 1.0);
  EXPECT_TRUE(nan != 1.0);
  EXPECT_FALSE(nan.IsFinite());
  // Sign gives -1 for NaN, so a negative sign alone does not prove a negative number.
  EXPECT_EQ(nan.Sign(), -1);
}

TEST(ValueKeyTest, CopiesAndResultsTakeTheDefaultToleranceOfTheirType) {
  TimeKey t(5.0);
  // Assignment takes over the value only; t keeps its own 0.0005.
  t = ValueKey(7.0);
  EXPECT_EQ(t.Epsilon(), 0.0005);
  EXPECT_EQ(t.Value(), 7.0);
  ValueKey copy(t);
  EXPECT_EQ(copy.Epsilon(), 1e-9);
  ValueKey sum = TimeKey(1.0) + TimeKey(2.0);
  EXPECT_EQ(sum.Epsilon(), 1e-9);
  EXPECT_EQ(TimeKey(sum).Epsilon(), 0.0005);
  // The custom 0.25 survives the assignment and both compound operators: (3 + 1) * 2 = 8.
  ValueKey k(1.0, 0.25);
  k = ValueKey(3.0);
  k += 1;
  k *= 2.0f;
  EXPECT_EQ(k.Value(), 8.0);
  EXPECT_EQ(k.Epsilon(), 0.25);
  EXPECT_EQ((1 - ValueKey(0.25)).Value(), 0.75);
  EXPECT_EQ((ValueKey(3.0) / 2).Value(), 1.5);
  EXPECT_EQ((2u * ValueKey(3.0)).Value(), 6.0);
  EXPECT_EQ((-ValueKey(2.0)).Abs().Value(), 2.0);
}

TEST(ValueKeyTest, ToIntTruncatesAndSnapsAwayFromZero) {
  struct Case {
    double value;
    // 2.9999999995 is 5e-10 below 3 and snaps to it; 2.9999999 is 1e-7 below, outside the
    // tolerance, and truncates to 2.
    long long expected;
  } cases[] = {{2.9999999995, 3}, {-2.9999999995, -3}, {2.9999999, 2}, {2.5, 2}, {-2.5, -2}, {-1e-10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ValueKey(c.value).ToIntImpl(), c.expected);
    EXPECT_EQ(ValueKey(c.value).ToInt(), static_cast<int>(c.expected));
  }
  EXPECT_EQ(TimeKey(2.9996).ToIntImpl(), 3);
}

TEST(ValueKeyTest, AlignUpRoundsTheTruncatedValueUp) {
  // 33.7 truncates to 33, and the next multiple of 32 is 64.
  EXPECT_EQ(ValueKey(33.7).AlignUp(32), 64);
  EXPECT_EQ(ValueKey(64.0).AlignUp(32), 64);
  // With 48 the result is 32, so it is not a multiple of the argument for every argument.
  EXPECT_EQ(ValueKey(10.0).AlignUp(48), 32);
  EXPECT_EQ(ValueKey(10.0).AlignUp(4), 12);
  EXPECT_EQ(ValueKey(-3.0).AlignUp(32), 0);
}

TEST(ValueKeyTest, IntegerTests) {
  EXPECT_TRUE(ValueKey(3.0).IsInteger());
  EXPECT_FALSE(ValueKey(3.0000001).IsInteger());
  // Infinity passes as an integer, so IsInteger does not imply IsFinite.
  EXPECT_TRUE(ValueKey(kInf).IsInteger());
  EXPECT_FALSE(ValueKey(kNaN).IsInteger());
  EXPECT_TRUE(ValueKey(3.0).IntegerEquals(ValueKey(3.0)));
  // 1e-10 apart would be equal under ==, but not here.
  EXPECT_FALSE(ValueKey(3.0).IntegerEquals(ValueKey(3.0000000001)));
  EXPECT_FALSE(ValueKey().SetInfinite().IsFinite());
  EXPECT_TRUE(ValueKey::Max().IsFinite());
  EXPECT_TRUE(ValueKey::Lowest().IsFinite());
}

TEST(ValueKeyTest, MinAndMaxPickTheSecondOnTies) {
  ValueKey a(1.0), b(1.0 + 5e-10);
  // The two keys tie, so MinOf returns b although its raw value is the larger one.
  EXPECT_EQ(ValueKey::MinOf(a, b).Value(), b.Value());
  EXPECT_EQ(ValueKey::MaxOf(a, b).Value(), b.Value());
  EXPECT_EQ(ValueKey::MinOf(ValueKey(1.0), ValueKey(2.0)).Value(), 1.0);
  EXPECT_EQ(ValueKey::MaxOf(ValueKey(1.0), ValueKey(2.0)).Value(), 2.0);
  EXPECT_EQ(ValueKey::Select(false, a, 4.0).Value(), 4.0);
  EXPECT_EQ(ValueKey::Select(true, a, b).Value(), 1.0);
}

TEST(ValueKeyTest, OrderedMapMergesKeysWithinTolerance) {
  std::map<TimeKey, int> times;
  times[TimeKey(10.0)] = 1;
  // 10.0003 finds the entry of 10.0 and overwrites its 1 with 2; the stored key stays 10.0.
  times[TimeKey(10.0003)] = 2;
  times[TimeKey(11.0)] = 3;
  EXPECT_EQ(times.size(), 2u);
  EXPECT_EQ(times.begin()->second, 2);
}

}  // namespace
