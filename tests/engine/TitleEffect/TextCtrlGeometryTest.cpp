// The control geometry helpers: angle directions, turning, projections, the anchored centre and
// the continued and snapped rotation angles.
#include <gtest/gtest.h>

#include "TextEffect/TextTransformCtrlHelper.h"

TEST(TextCtrlGeometry, AnglesRoundingAndProjections) {
  // Directions run from the centre to the point with y down: left is 0, down 90, right 180 and up
  // 270. The offset (-2, -1) is left and slightly up, 26.57 degrees short of a full turn, hence
  // 333.43.
  struct Case {
    glm::vec2 d;
    float angle;
  } cases[] = {{{-1, 0}, 0}, {{0, 1}, 90}, {{1, 0}, 180}, {{0, -1}, 270}, {{-1, 1}, 45}, {{1, 1}, 135},
               {{-2, -1}, 333.43f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(AngleOf(c.d + glm::vec2(3, 4), {3, 4}), c.angle) << c.d.x << "," << c.d.y;

  // 0.125 is exact in binary, so this is a true tie, and ties go away from zero on both sides.
  EXPECT_FLOAT_EQ(FixPrecision(0.125f, 2), 0.13f);
  EXPECT_FLOAT_EQ(FixPrecision(-0.125f, 2), -0.13f);

  const glm::vec2 p(0.3f, 0.7f);
  // A negligible angle returns the very same point, so exact equality holds.
  EXPECT_EQ(RotatePoint({0, 0}, p, 0.00001f), p);
  // RotateAbout turns by 360 - angle: 90 maps an offset (1, 0) to (0, -1).
  glm::vec2 r = RotatePoint({1, 1}, {2, 1}, 90);
  EXPECT_NEAR(r.x, 1.0f, 1e-6f);
  EXPECT_NEAR(r.y, 0.0f, 1e-6f);
  // Distances from (1, 1) double: 1 + 2 * 1 = 3 and 1 + 2 * 2 = 5.
  glm::vec4 s = ScaleAbout({1, 1}, 2.0f) * glm::vec4(2, 3, 0, 1);
  EXPECT_FLOAT_EQ(s.x, 3.0f);
  EXPECT_FLOAT_EQ(s.y, 5.0f);

  // A line without length has no direction and gives 0 instead of a division by zero.
  EXPECT_EQ(ProjectedLength({5, 5}, {1, 1}, {1, 1}), 0.0f);
  EXPECT_FLOAT_EQ(ProjectedLength({3, 7}, {1, 1}, {4, 1}), 2.0f);
  // The length is signed: a point behind the line's start is negative.
  EXPECT_FLOAT_EQ(ProjectedLength({-1, 7}, {1, 1}, {4, 1}), -2.0f);
}

TEST(TextCtrlGeometry, AnchoredCentreTurnsByMinusTheAnchorAngle) {
  // Offsets of 0.0005 count as an anchor on the centre, so the position comes back unchanged.
  EXPECT_EQ(AnchoredCentre({0.5f, 0.5f}, {0.5005f, 0.4995f}, 77.0f), glm::vec2(0.5f, 0.5f));
  struct Case {
    glm::vec2 position;
    float angle;
    glm::vec2 expected;
  } cases[] = {{{2, 1}, 0, {2, 1}}, {{2, 1}, 90, {1, 0}}, {{2, 1}, -90, {1, 2}}, {{1, 3}, 180, {1, -1}}};
  for (const Case& c : cases) {
    glm::vec2 got = AnchoredCentre(c.position, {1, 1}, c.angle);
    EXPECT_NEAR(got.x, c.expected.x, 1e-4f) << c.angle;
    EXPECT_NEAR(got.y, c.expected.y, 1e-4f) << c.angle;
  }
}

TEST(TextCtrlGeometry, RotationContinuesAndSnaps) {
  struct Case {
    // The next angle is reached by the shorter way: 355 to 5 is +10, giving 365. Snapping needs
    // less than 5 degrees, so 364 becomes 360 but 365 stays.
    float previous, next, continued, snapped;
  } cases[] = {
      {355, 5, 365, 365},  {5, 355, -5, -5},   {355, 4, 364, 360},   {0, 357, -3, 0},     {0, 87, 87, 90},
      {0, 273, -87, -90},  {30, 30, 30, 30},  {400, 50, 410, 410}, {720, 100, 820, 820},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ContinueAngle(c.previous, c.next), c.continued) << c.previous << " to " << c.next;
    EXPECT_FLOAT_EQ(SnapRightAngle(c.continued), c.snapped) << c.continued;
  }
}
