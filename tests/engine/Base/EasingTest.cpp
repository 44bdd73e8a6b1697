#include "Base/Easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin_base/SettingInterpolationType.h"

namespace {

double Ease(double t, int type) { return EaseValue(t, type).Value(); }

TEST(EasingTest, LinearAndUnknownTypesLeaveTheProgressUnclamped) {
  for (int type : {240, 0, 239, 271, -5}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(Ease(1.5, type), 1.5);
    EXPECT_EQ(Ease(-0.25, type), -0.25);
    EXPECT_EQ(Ease(0.3, type), 0.3);
  }
}

TEST(EasingTest, EveryCurveRunsFromZeroToOneAndClampsItsProgress) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int type = INTERPOLATION_SINE_IN; type <= INTERPOLATION_BOUNCE_IN_OUT; ++type) {
    SCOPED_TRACE(type);
    EXPECT_NEAR(Ease(0.0, type), 0.0, 1e-12);
    EXPECT_NEAR(Ease(1.0, type), 1.0, 1e-12);
    for (double below : {-0.2, 1e-10, nan}) EXPECT_EQ(Ease(below, type), Ease(0.0, type));
    for (double above : {1.3, 1 - 1e-10}) EXPECT_EQ(Ease(above, type), Ease(1.0, type));
  }
}

// Each out form mirrors its in form, and (except back and elastic, whose in-out forms use their
// own constants) each in-out form is the in form squeezed into the first half and the out form
// into the second. Checking the relations catches a slip in any one of the thirty formulas.
TEST(EasingTest, FormsOfAFamilyAreMirrorImages) {
  for (int family = 0; family < 10; ++family) {
    int in = INTERPOLATION_SINE_IN + 3 * family;
    int out = in + 1;
    int inOut = in + 2;
    bool squeezed = in != INTERPOLATION_BACK_IN && in != INTERPOLATION_ELASTIC_IN;
    for (int step = 1; step < 20; ++step) {
      double t = step / 20.0;
      SCOPED_TRACE(testing::Message() << "type " << in << " t " << t);
      EXPECT_NEAR(Ease(t, out), 1 - Ease(1 - t, in), 1e-12);
      if (!squeezed) continue;
      double expected = t < 0.5 ? Ease(2 * t, in) / 2 : (1 + Ease(2 * t - 1, out)) / 2;
      EXPECT_NEAR(Ease(t, inOut), expected, 1e-12);
    }
  }
}

TEST(EasingTest, KnownValues) {
  EXPECT_NEAR(EaseInOutQuad(0.4999999999).Value(), 2 * 0.4999999999 * 0.4999999999, 1e-15);
  EXPECT_EQ(EaseInOutQuad(0.5).Value(), 0.5);
  EXPECT_EQ(EaseInExpo(0.0).Value(), 0.0);
  EXPECT_EQ(EaseOutExpo(1.0).Value(), 1.0);
  EXPECT_NEAR(EaseInBack(0.5).Value(), 2.70158 / 8 - 1.70158 / 4, 1e-15);
  EXPECT_LT(EaseInBack(0.5).Value(), 0.0);
  EXPECT_NEAR(EaseOutBounce(0.2).Value(), 0.3025, 1e-15);
  EXPECT_NEAR(EaseOutBounce(0.5).Value(), 0.765625, 1e-12);
  EXPECT_NEAR(EaseInOutBack(0.25).Value(), 0.25 * (7.189819 * 0.25 - 2.5949095) / 2, 1e-15);
  EXPECT_NEAR(EaseInOutBack(0.75).Value(), (0.25 * (3.5949095 * -0.5 + 2.5949095) + 2) / 2, 1e-15);
  EXPECT_NEAR(EaseInOutElastic(0.25).Value(), -(std::pow(2, -5) * std::sin(-6.125 * 1.3962634015954636)) / 2, 1e-15);
  EXPECT_NEAR(EaseInOutElastic(0.75).Value(), std::pow(2, -5) * std::sin(3.875 * 1.3962634015954636) / 2 + 1, 1e-15);
  EXPECT_NEAR(EaseOutElastic(0.1).Value(), 0.5 * std::sin(0.25 * 2.0943951023931953) + 1, 1e-15);
}

TEST(EasingTest, MirrorSwapsInAndOutForms) {
  struct Case {
    int type;
    int mirrored;
  } cases[] = {{241, 242}, {242, 241}, {243, 243}, {268, 269}, {269, 268}, {270, 270}, {240, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(MirrorEaseType(c.type), c.mirrored);
  }
}

TEST(EasingTest, BetweenBlendsWithinTheEnds) {
  EXPECT_EQ(EaseBetween(10.0, 20.0, 1e-10, INTERPOLATION_QUAD_IN).Value(), 10.0);
  EXPECT_EQ(EaseBetween(10.0, 20.0, 1 - 1e-10, INTERPOLATION_QUAD_IN).Value(), 20.0);
  EXPECT_EQ(EaseBetween(10.0, 20.0, 0.5, INTERPOLATION_QUAD_IN).Value(), 12.5);
  EXPECT_EQ(EaseBetween(10.0, 20.0, 0.5, INTERPOLATION_LINEAR).Value(), 15.0);
  EXPECT_EQ(SmoothStep(0.25).Value(), 0.15625);
  EXPECT_EQ(SmoothStep(-3.0).Value(), 0.0);
  EXPECT_EQ(SmoothStepBetween(0.0, 8.0, 0.5).Value(), 4.0);
  EXPECT_EQ(SmoothStepBetween(0.0, 8.0, 2.0).Value(), 8.0);
}

}  // namespace
