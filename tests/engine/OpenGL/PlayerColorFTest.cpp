/*
 * Checks how PlayerColorF parses hex text, clamps its channels and judges validity. The parse
 * cases run from one table, the other rules as direct expectations.
 */
#include "OpenGL/PlayerColorF.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct HexCase {
  const char* name;
  const char* text;
  float alpha;
  PlayerColorF expected;
};

// Text that is not "#" plus six hex digits gives black with alpha 1, so the 0.5 passed in is
// dropped. Well-formed text keeps its alpha, limited to 0..1: 2.0 becomes 1 and -3.0 becomes 0.
const HexCase kHexCases[] = {
    {"white", "#ffffff", 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"player background", "#141517", 0.5f, {20.0f / 255, 21.0f / 255, 23.0f / 255, 0.5f}},
    {"mixed case, alpha above 1", "#FFfF00", 2.0f, {1.0f, 1.0f, 0.0f, 1.0f}},
    {"negative alpha", "#000000", -3.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
    {"too short", "#fffff", 0.5f, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"too long", "#fffffff", 0.5f, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"no hash", "fffffff", 0.5f, {0.0f, 0.0f, 0.0f, 1.0f}},
    {"not hexadecimal", "#12g456", 0.5f, {0.0f, 0.0f, 0.0f, 1.0f}},
};

TEST(PlayerColorFTest, HexTextGivesTheColourOrOpaqueBlack) {
  for (const HexCase& c : kHexCases) {
    SCOPED_TRACE(c.name);
    const PlayerColorF color = ColorFromHexString(c.text, c.alpha);
    EXPECT_FLOAT_EQ(color.r, c.expected.r);
    EXPECT_FLOAT_EQ(color.g, c.expected.g);
    EXPECT_FLOAT_EQ(color.b, c.expected.b);
    EXPECT_FLOAT_EQ(color.a, c.expected.a);
  }
}

TEST(PlayerColorFTest, ClampSnapsChannelsWithinToleranceToTheBounds) {
  const PlayerColorF clamped = PlayerColorF(-0.5f, 0.5f, 1.5f, static_cast<float>(1.0 - 1e-12)).Clamp();
  EXPECT_EQ(clamped, PlayerColorF(0.0f, 0.5f, 1.0f, 1.0f));
  // NaN fails every ordered comparison, so a plain min/max could let it through; here it has to
  // come out as 0.
  EXPECT_EQ(PlayerColorF(1e-10f, 0.25f, std::nanf(""), 0.75f).Clamp(), PlayerColorF(0.0f, 0.25f, 0.0f, 0.75f));
}

TEST(PlayerColorFTest, AColourIsValidUnlessItsAlphaIsNegativeOrNaN) {
  EXPECT_TRUE(PlayerColorF(0, 0, 0, 0).IsValid());
  EXPECT_FALSE(PlayerColorF(-1, -1, -1, -1).IsValid());
  EXPECT_FALSE(PlayerColorF(1, 1, 1, std::nanf("")).IsValid());
}

}  // namespace
