/*
 * Pins the numeric behaviour of the colour conversions and the helpers beside them: clamping,
 * matrix transform, palette and random colours. The integer conversions run from a table of exact
 * results, while the ColorF overloads are checked by round trips and hand-computed values within a
 * tolerance. Scales differ between calls: the integer HSL and HSV forms take percentages, the
 * ColorF conversions take fractions from 0 to 1, and palette and random colours use 0 to 255. The
 * tests share no state, so they can run in any order.
 */
#include "Base/ColorF.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using IntConversion = void (*)(int, int, int, int*, int*, int*);
// Each conversion name is overloaded for ints and for ColorF; initialising a pointer of this exact
// type selects the int version.
const IntConversion kRgbToHsl = RgbToHsl;
const IntConversion kHslToRgb = HslToRgb;
const IntConversion kRgbToHsv = RgbToHsv;
const IntConversion kHsvToRgb = HsvToRgb;
const IntConversion kRgbToYCbCr = RgbToYCbCr;
const IntConversion kYCbCrToRgb = YCbCrToRgb;

struct IntCase {
  const char* name;
  IntConversion convert;
  int in[3];
  int out[3];
};

// Outputs truncate toward zero: e.g. value 50 % is 127.5 on the 0..255 scale and must give 127.
const IntCase kIntCases[] = {
    {"red to HSL", kRgbToHsl, {255, 0, 0}, {0, 100, 50}},
    {"blue to HSL", kRgbToHsl, {0, 0, 255}, {240, 100, 50}},
    {"grey to HSL", kRgbToHsl, {128, 128, 128}, {0, 0, 50}},
    {"green to HSL", kRgbToHsl, {0, 255, 0}, {120, 100, 50}},
    {"yellow to HSV", kRgbToHsv, {255, 255, 0}, {60, 100, 100}},
    {"magenta to HSV", kRgbToHsv, {255, 0, 255}, {300, 100, 100}},
    {"white to YCbCr", kRgbToYCbCr, {255, 255, 255}, {255, 64, 64}},
    {"red to YCbCr", kRgbToYCbCr, {255, 0, 0}, {54, 49, 128}},
    {"HSL red to RGB", kHslToRgb, {0, 100, 50}, {255, 0, 0}},
    {"HSL grey truncates", kHslToRgb, {0, 0, 50}, {127, 127, 127}},
    {"HSV grey truncates", kHsvToRgb, {200, 0, 50}, {127, 127, 127}},
    {"HSV cyan to RGB", kHsvToRgb, {180, 100, 100}, {0, 255, 255}},
    {"YCbCr black to RGB", kYCbCrToRgb, {0, 128, 128}, {0, 0, 0}},
};

TEST(ColorFTest, IntegerConversionsMatchTheTable) {
  for (const IntCase& c : kIntCases) {
    SCOPED_TRACE(c.name);
    // No table entry expects -1, so an output the conversion leaves unwritten fails the
    // comparison.
    int out[3] = {-1, -1, -1};
    c.convert(c.in[0], c.in[1], c.in[2], &out[0], &out[1], &out[2]);
    EXPECT_EQ(out[0], c.out[0]);
    EXPECT_EQ(out[1], c.out[1]);
    EXPECT_EQ(out[2], c.out[2]);
  }
}

TEST(ColorFTest, FloatConversionsRoundTrip) {
  // Black and white have equal components, so their hue is undefined; they must still come back
  // unchanged.
  const ColorF colors[] = {{0.2f, 0.4f, 0.6f},  {0.9f, 0.1f, 0.3f}, {0.5f, 0.8f, 0.2f}, {0.7f, 0.7f, 0.1f},
                           {0.05f, 0.6f, 0.9f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
  for (const ColorF& c : colors) {
    SCOPED_TRACE(::testing::Message() << c.v0 << "," << c.v1 << "," << c.v2);
    const ColorF viaHsl = HslToRgb(RgbToHsl(c));
    const ColorF viaHsv = HsvToRgb(RgbToHsv(c));
    const ColorF viaYcc = YCbCrToRgb(RgbToYCbCr(c));
    for (const ColorF& back : {viaHsl, viaHsv}) {
      EXPECT_NEAR(back.v0, c.v0, 1e-5);
      EXPECT_NEAR(back.v1, c.v1, 1e-5);
      EXPECT_NEAR(back.v2, c.v2, 1e-5);
    }
    // The stored coefficients are rounded to four places, so YCbCr only comes back closely.
    EXPECT_NEAR(viaYcc.v0, c.v0, 2e-3);
    EXPECT_NEAR(viaYcc.v1, c.v1, 2e-3);
    EXPECT_NEAR(viaYcc.v2, c.v2, 2e-3);
  }
}

TEST(ColorFTest, OutOfRangeInputsAreClampedNotRejected) {
  // Clamps to (1, 0, 0), pure red. Lightness alone would not show the clamp, since (2 + -1) / 2 is
  // 0.5 as well.
  const ColorF hsl = RgbToHsl(ColorF(2.0f, -1.0f, 0.0f));
  EXPECT_FLOAT_EQ(hsl.v0, 0.0f);
  EXPECT_FLOAT_EQ(hsl.v1, 1.0f);
  EXPECT_FLOAT_EQ(hsl.v2, 0.5f);
  // Saturation 5 becomes 1, which with hue 120 and lightness 0.5 is pure green.
  const ColorF rgb = HslToRgb(ColorF(120.0f, 5.0f, 0.5f));
  EXPECT_NEAR(rgb.v0, 0.0f, 1e-6);
  EXPECT_NEAR(rgb.v1, 1.0f, 1e-6);
  EXPECT_NEAR(rgb.v2, 0.0f, 1e-6);
  const auto pair = Clamp01(std::pair<float, float>(-0.5f, 1.5f));
  EXPECT_EQ(pair.first, 0.0f);
  EXPECT_EQ(pair.second, 1.0f);
  EXPECT_EQ(Clamp01(0.25f), 0.25f);
}

TEST(ColorFTest, HsvSectorsAndTheHueOf360) {
  struct Sector {
    float hue;
    ColorF rgb;
  };
  // Sectors are 60 degrees wide. Hue 30 lies halfway through the first, so green has risen to 0.5
  // while red stays at 1.
  const Sector sectors[] = {{0, {1, 0, 0}},
                            {60, {1, 1, 0}},
                            {120, {0, 1, 0}},
                            {180, {0, 1, 1}},
                            {240, {0, 0, 1}},
                            {300, {1, 0, 1}},
                            {30, {1, 0.5f, 0}},
                            // 360 falls past the last sector and takes its formula: not red.
                            {360, {1, 0, 1}}};
  for (const Sector& s : sectors) {
    SCOPED_TRACE(s.hue);
    const ColorF rgb = HsvToRgb(ColorF(s.hue, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(rgb.v0, s.rgb.v0);
    EXPECT_FLOAT_EQ(rgb.v1, s.rgb.v1);
    EXPECT_FLOAT_EQ(rgb.v2, s.rgb.v2);
  }
}

TEST(ColorFTest, TransformColorReadsTheMatrixColumnMajor) {
  // Swaps the first two components and adds the last column as an offset.
  const float m[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 2, 0}, {0.1f, 0.2f, 0.3f, 1}};
  // First component: 0 * 0.25 + 1 * 0.5 + 0 * 0.75 + 0.1 = 0.6, using m[0][0], m[1][0], m[2][0]
  // and m[3][0]. Read by rows it would be 0.5, because the offset would be missed.
  const ColorF out = TransformColor(m, ColorF(0.25f, 0.5f, 0.75f));
  EXPECT_FLOAT_EQ(out.v0, 0.6f);
  EXPECT_FLOAT_EQ(out.v1, 0.45f);
  EXPECT_FLOAT_EQ(out.v2, 1.8f);
}

TEST(ColorFTest, PaletteWrapsAroundAfterEighteenEntries) {
  const ColorF first = PaletteColor(0);
  EXPECT_EQ(first.v0, 246.0f);
  EXPECT_EQ(first.v1, 86.0f);
  EXPECT_EQ(first.v2, 2.0f);
  const ColorF wrapped = PaletteColor(18);
  EXPECT_EQ(wrapped.v0, first.v0);
  EXPECT_EQ(wrapped.v1, first.v1);
  EXPECT_EQ(wrapped.v2, first.v2);
  const ColorF last = PaletteColor(17);
  EXPECT_EQ(last.v0, 0x6D);
  EXPECT_EQ(last.v1, 0xD4);
  EXPECT_EQ(last.v2, 0xE6);
  // The maximum is 15 modulo 18. An index cut to 32 bits would select entry 3 instead, so the full
  // width has to reach the modulo.
  const uint64_t huge = std::numeric_limits<uint64_t>::max();
  const ColorF far = PaletteColor(huge);
  EXPECT_EQ(far.v0, PaletteColor(huge % 18).v0);
}

TEST(ColorFTest, RandomColorsHaveMediumSaturationAndLightness) {
  for (int i = 0; i < 100; ++i) {
    // Components are whole numbers on the 0 to 255 scale. They are divided by 255 before RgbToHsl,
    // which would otherwise clamp anything above 1 to 1.
    const ColorF c = RandomColor();
    for (float v : {c.v0, c.v1, c.v2}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 255.0f);
      EXPECT_EQ(v, std::trunc(v));
    }
    // Truncation to whole RGB values moves saturation and lightness by well under 2 %.
    const ColorF hsl = RgbToHsl(ColorF(c.v0 / 255, c.v1 / 255, c.v2 / 255));
    // Colours differ between draws, so tighter limits could fail on some runs only.
    EXPECT_GE(hsl.v1, 0.68f);
    EXPECT_LE(hsl.v1, 0.96f);
    EXPECT_GE(hsl.v2, 0.28f);
    EXPECT_LE(hsl.v2, 0.60f);
  }
}

}  // namespace
