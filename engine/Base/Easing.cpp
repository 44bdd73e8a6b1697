/*
 * Evaluates easing curves by table lookup: EaseValue turns a type into an index and calls that
 * curve, and EaseBetween and SmoothStepBetween spread the eased progress over a from-to range. The
 * curves are pure functions that clamp their input with ClampUnit and then compute in plain
 * doubles. Their results are not clamped: the back and elastic families run outside 0..1 on the
 * way, so a blended value can pass either of its ends.
 */
#include "Base/Easing.h"

#include <cmath>

#include "plugin_base/SettingInterpolationType.h"

namespace {

constexpr double kEasingPi = 3.141592653589793;
constexpr double kBack = 1.70158;              // overshoot of the back curves
constexpr double kBackPlusOne = 2.70158;       // kBack + 1
constexpr double kBackInOut = 2.5949095;       // kBack * 1.525
constexpr double kBackInOutPlusOne = 3.5949095;
constexpr double kBackInOutTwice = 7.189819;   // 2 * kBackInOutPlusOne
// As the elastic curves multiply progress by 10, one full swing takes 0.3 of the progress; the
// in-out form multiplies by 20 and swings once per 0.225.
constexpr double kElasticPeriod = 2.0943951023931953;       // 2π / 3
constexpr double kElasticInOutPeriod = 1.3962634015954636;  // 2π / 4.5

// Tolerant clamp to 0..1: NaN and anything not tolerantly above 0 gives 0.
double ClampUnit(const ValueKey& t) {
  // Both tests are negated so that a failed comparison lands on an end, and a progress within
  // tolerance of an end comes back as exactly 0.0 or 1.0.
  if (!(t > 0)) return 0.0;
  if (!(t < 1)) return 1.0;
  return t.Value();
}

bool IsZero(double t) { return ValueKey(t) == 0; }
bool IsOne(double t) { return ValueKey(t) == 1; }
// The in-out forms split exactly, without tolerance.
bool FirstHalf(double t) { return t < 0.5; }

// Four parabolas of equal steepness, each shifted to its own lowest point and raised so that
// neighbours meet. For t = 0.5 the second applies: 0.5 - 0.54545 = -0.04545, squared and times
// 7.5625 is 0.015625, plus 0.75 gives 0.765625. At t = 1 the last gives 0.015625 + 0.984375 = 1.
double OutBounce(double t) {
  ValueKey key(t);
  if (key < 0.36363636363636365) return 7.5625 * t * t;
  if (key < 0.7272727272727273) {
    t -= 0.5454545454545454;
    return 7.5625 * t * t + 0.75;
  }
  if (key < 0.9090909090909091) {
    t -= 0.8181818181818182;
    return 7.5625 * t * t + 0.9375;
  }
  t -= 0.9545454545454546;
  return 7.5625 * t * t + 0.984375;
}

using Curve = ValueKey (*)(ValueKey);

// Indexed by type - INTERPOLATION_SINE_IN.
constexpr Curve kCurves[] = {
    EaseInSine,    EaseOutSine,    EaseInOutSine,    EaseInQuad,   EaseOutQuad,   EaseInOutQuad,
    EaseInCubic,   EaseOutCubic,   EaseInOutCubic,   EaseInQuart,  EaseOutQuart,  EaseInOutQuart,
    EaseInQuint,   EaseOutQuint,   EaseInOutQuint,   EaseInExpo,   EaseOutExpo,   EaseInOutExpo,
    EaseInCirc,    EaseOutCirc,    EaseInOutCirc,    EaseInBack,   EaseOutBack,   EaseInOutBack,
    EaseInElastic, EaseOutElastic, EaseInOutElastic, EaseInBounce, EaseOutBounce, EaseInOutBounce,
};
// Catches a missing or extra entry but not two swapped ones, so the table's order must follow the
// enum's: type 247 is index 6, EaseInCubic.
static_assert(sizeof(kCurves) / sizeof(kCurves[0]) == INTERPOLATION_BOUNCE_IN_OUT - INTERPOLATION_SINE_IN + 1);

}  // namespace

// The range test keeps the index inside kCurves.
ValueKey EaseValue(const ValueKey& t, int type) {
  if (type < INTERPOLATION_SINE_IN || type > INTERPOLATION_BOUNCE_IN_OUT) return ValueKey(t.Value());
  return kCurves[type - INTERPOLATION_SINE_IN](ValueKey(t.Value()));
}

// The position within a family decides: 241 (form 0) becomes 242, 242 (form 1) becomes 241, and
// 243 (form 2) stays.
int MirrorEaseType(int type) {
  if (type == INTERPOLATION_LINEAR) return type;
  // 64-bit so that no int overflows; the remainder keeps C's sign, so types below 241 stay.
  long long form = (static_cast<long long>(type) - INTERPOLATION_SINE_IN) % 3;
  if (form == 0) return type + 1;
  if (form == 1) return type - 1;
  return type;
}

// The ends return the given keys without arithmetic, so no rounding creeps in and even a linear
// type does not extrapolate. From 10 to 20 at t = 0.5 with type 244 (quad in) the result is 0.25 *
// 10 + 10 = 12.5.
ValueKey EaseBetween(const ValueKey& from, const ValueKey& to, const ValueKey& t, int type) {
  if (t <= 0) return ValueKey(from);
  if (t >= 1.0) return ValueKey(to);
  return EaseValue(t, type) * (to - from) + from;
}

// The slope is zero at both ends. For x = 0.25 the result is 0.0625 * 2.5 = 0.15625.
ValueKey SmoothStep(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey((x * x) * (3 - 2 * x));
}

ValueKey SmoothStepBetween(const ValueKey& from, const ValueKey& to, const ValueKey& t) {
  if (t <= 0) return ValueKey(from);
  if (t >= 1.0) return ValueKey(to);
  return SmoothStep(t) * (to - from) + from;
}

ValueKey EaseInSine(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(1 - std::cos(x * kEasingPi / 2));
}

ValueKey EaseOutSine(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(std::sin(x * kEasingPi / 2));
}

// Half a cosine period already has the in-out shape, so this form needs no split.
ValueKey EaseInOutSine(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(-(std::cos(kEasingPi * x) - 1) / 2);
}

ValueKey EaseInQuad(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(x * x);
}

ValueKey EaseOutQuad(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(1 - (1 - x) * (1 - x));
}

// In the second half, -2x + 2 is twice the distance left to the end, which mirrors the first half.
// Both formulas give 0.5 at x = 0.5, so there is no jump at the split.
ValueKey EaseInOutQuad(ValueKey t) {
  double x = ClampUnit(t);
  if (FirstHalf(x)) return ValueKey(2 * x * x);
  return ValueKey(1 - std::pow(-2 * x + 2, 2) / 2);
}

ValueKey EaseInCubic(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(x * x * x);
}

ValueKey EaseOutCubic(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(1 - std::pow(1 - x, 3));
}

ValueKey EaseInOutCubic(ValueKey t) {
  double x = ClampUnit(t);
  if (FirstHalf(x)) return ValueKey(4 * x * x * x);
  return ValueKey(1 - std::pow(-2 * x + 2, 3) / 2);
}

ValueKey EaseInQuart(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(x * x * x * x);
}

ValueKey EaseOutQuart(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(1 - std::pow(1 - x, 4));
}

ValueKey EaseInOutQuart(ValueKey t) {
  double x = ClampUnit(t);
  if (FirstHalf(x)) return ValueKey(8 * x * x * x * x);
  return ValueKey(1 - std::pow(-2 * x + 2, 4) / 2);
}

ValueKey EaseInQuint(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(x * x * x * x * x);
}

ValueKey EaseOutQuint(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(1 - std::pow(1 - x, 5));
}

// The factor 16 brings the first half to 0.5 at the split: 16 / 32. The cubic and quart forms use
// 4 and 8 for the same reason.
ValueKey EaseInOutQuint(ValueKey t) {
  double x = ClampUnit(t);
  if (FirstHalf(x)) return ValueKey(16 * x * x * x * x * x);
  return ValueKey(1 - std::pow(-2 * x + 2, 5) / 2);
}

ValueKey EaseInExpo(ValueKey t) {
  double x = ClampUnit(t);
  // The power alone would start at 2^-10, about 0.001, instead of 0. EaseOutExpo has the same gap
  // at its other end.
  if (IsZero(x)) return ValueKey(0.0);
  return ValueKey(std::pow(2, 10 * x - 10));
}

ValueKey EaseOutExpo(ValueKey t) {
  double x = ClampUnit(t);
  if (IsOne(x)) return ValueKey(1.0);
  return ValueKey(1 - std::pow(2, -10 * x));
}

ValueKey EaseInOutExpo(ValueKey t) {
  double x = ClampUnit(t);
  if (IsZero(x)) return ValueKey(0.0);
  if (IsOne(x)) return ValueKey(1.0);
  if (FirstHalf(x)) return ValueKey(std::pow(2, 20 * x - 10) / 2);
  return ValueKey((2 - std::pow(2, -20 * x + 10)) / 2);
}

ValueKey EaseInCirc(ValueKey t) {
  double x = ClampUnit(t);
  // The clamp keeps x at most 1, so the square root never gets a negative argument.
  return ValueKey(1 - std::sqrt(1 - std::pow(x, 2)));
}

ValueKey EaseOutCirc(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(std::sqrt(1 - std::pow(x - 1, 2)));
}

ValueKey EaseInOutCirc(ValueKey t) {
  double x = ClampUnit(t);
  if (FirstHalf(x)) return ValueKey((1 - std::sqrt(1 - std::pow(2 * x, 2))) / 2);
  return ValueKey((std::sqrt(1 - std::pow(-2 * x + 2, 2)) + 1) / 2);
}

// Dips below 0 before rising: x = 0.5 gives 0.3377 - 0.4254, about -0.088. The two factors differ
// by 1, so the curve still ends at 1.
ValueKey EaseInBack(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(kBackPlusOne * x * x * x - kBack * x * x);
}

ValueKey EaseOutBack(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(1 + kBackPlusOne * std::pow(x - 1, 3) + kBack * std::pow(x - 1, 2));
}

ValueKey EaseInOutBack(ValueKey t) {
  double x = ClampUnit(t);
  // kBackInOutTwice already holds the 2 of 2 * x. At x = 0.5 the bracket is 1, so both halves meet
  // at 0.5.
  if (FirstHalf(x)) return ValueKey(std::pow(2 * x, 2) * (kBackInOutTwice * x - kBackInOut) / 2);
  return ValueKey((std::pow(2 * x - 2, 2) * (kBackInOutPlusOne * (2 * x - 2) + kBackInOut) + 2) / 2);
}

ValueKey EaseInElastic(ValueKey t) {
  double x = ClampUnit(t);
  // Without this test the curve would start at about -0.0005 rather than 0.
  if (IsZero(x)) return ValueKey(0.0);
  if (IsOne(x)) return ValueKey(1.0);
  return ValueKey(-std::pow(2, 10 * x - 10) * std::sin((10 * x - 10.75) * kElasticPeriod));
}

ValueKey EaseOutElastic(ValueKey t) {
  double x = ClampUnit(t);
  if (IsZero(x)) return ValueKey(0.0);
  if (IsOne(x)) return ValueKey(1.0);
  return ValueKey(std::pow(2, -10 * x) * std::sin((10 * x - 0.75) * kElasticPeriod) + 1);
}

ValueKey EaseInOutElastic(ValueKey t) {
  double x = ClampUnit(t);
  if (IsZero(x)) return ValueKey(0.0);
  if (IsOne(x)) return ValueKey(1.0);
  if (FirstHalf(x)) return ValueKey(-(std::pow(2, 20 * x - 10) * std::sin((20 * x - 11.125) * kElasticInOutPeriod)) / 2);
  return ValueKey(std::pow(2, -20 * x + 10) * std::sin((20 * x - 11.125) * kElasticInOutPeriod) / 2 + 1);
}

// The out curve turned round in both time and value.
ValueKey EaseInBounce(ValueKey t) {
  double x = ClampUnit(t);
  return ValueKey(1 - EaseOutBounce(1 - x).Value());
}

ValueKey EaseOutBounce(ValueKey t) { return ValueKey(OutBounce(ClampUnit(t))); }

// Each half plays a whole bounce at half height: x = 0.25 gives (1 - 0.765625) / 2 = 0.1171875.
ValueKey EaseInOutBounce(ValueKey t) {
  double x = ClampUnit(t);
  if (FirstHalf(x)) return ValueKey((1 - EaseOutBounce(1 - 2 * x).Value()) / 2);
  return ValueKey((1 + EaseOutBounce(2 * x - 1).Value()) / 2);
}
