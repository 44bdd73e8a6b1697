/*
 * Recomputes the colour editor's adjustments one pixel at a time, from plain values and byte
 * tables, with no GL and no state kept between calls. Each filter takes a colour and returns the
 * adjusted one, so a test can check a stage alone or chain several. Space decides which luma and
 * chroma coding the filters work in: BT.709 on the values as they are for SDR, PQ-coded BT.2020
 * reached from linear scRGB for HDR. Lookups go through Lut, whose tables the caller supplies.
 * Where a filter clamps is part of its result, so moving a clamp changes the reference.
 */
#pragma once
// A CPU reference of the colour editor's programs, written from the formulas (in double) and
// not from the shader text: the GL tests compare the programs' output with it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "VideoBlockBaseEffect/effects/ColorEditor/HSLColors.h"

namespace color_reference {

using Table = std::array<uint8_t, 256>;
using V3 = std::array<double, 3>;
using V4 = std::array<double, 4>;

// Cut after seven decimals. Angles are converted with the same value in both directions, so the
// error cancels in a round trip through HSY.
constexpr double kPi = 3.1415926;

inline double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline V3 Saturate(V3 c) {
  for (double& v : c) v = Clamp01(v);
  return c;
}

// A 256-texel nearest, clamp-to-edge lookup.
inline double Lut(const Table& table, double x) {
  // The scale is 256, not 255, as for texel selection: x = 100/255 gives 100.39 and picks entry
  // 100, and x = 1 gives 256, which the clamp brings back to 255.
  const int i = std::clamp(static_cast<int>(std::floor(256.0 * x)), 0, 255);
  return table[static_cast<size_t>(i)] / 255.0;
}

// PQ-coded BT.2020 and back (linear scRGB with 1.0 = 80 cd/m2).
constexpr double kM1 = 2610.0 / 4096.0 / 4.0, kM2 = 2523.0 / 4096.0 * 128.0, kC1 = 3424.0 / 4096.0,
                 kC2 = 2413.0 / 4096.0 * 32.0, kC3 = 2392.0 / 4096.0 * 32.0;

inline V3 Multiply(const double m[3][3], const V3& c) {
  V3 out{};
  for (int row = 0; row < 3; ++row) out[row] = m[row][0] * c[0] + m[row][1] * c[1] + m[row][2] * c[2];
  return out;
}

inline V3 ScRGBToBt2020(const V3& c) {
  static const double m[3][3] = {{0.6274, 0.3292, 0.0433}, {0.0690, 0.9195, 0.0113}, {0.0163, 0.0880, 0.8955}};
  V3 out = Multiply(m, c);
  for (double& v : out) {
    // PQ counts from 10000 cd/m2, so scRGB 1.0 becomes 0.008 and 125 becomes code 1. The clamp is
    // needed because a negative base with a fractional exponent gives NaN.
    const double p = std::pow(std::max(v * 80.0 / 10000.0, 0.0), kM1);
    v = std::pow((kC1 + kC2 * p) / (1.0 + kC3 * p), kM2);
  }
  return out;
}

inline V3 Bt2020ToScRGB(const V3& c) {
  static const double m[3][3] = {{1.6605, -0.5876, -0.0728}, {-0.1245, 1.1329, -0.0083}, {-0.0181, -0.1005, 1.1187}};
  V3 linear{};
  for (int i = 0; i < 3; ++i) {
    const double p = std::pow(std::max(c[i], 0.0), 1.0 / kM2);
    // Codes near 0 make p smaller than kC1, and the clamp maps them to black. Code 1 gives
    // 0.1640625 / 0.1640625 = 1, which is 125 in scRGB.
    linear[i] = std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1.0 / kM1) * 10000.0 / 80.0;
  }
  // The matrix belongs after the decoding, in linear light. Colours outside BT.709 come out with
  // negative components, which are kept.
  return Multiply(m, linear);
}

// Full-range BT.709 with chroma at 0.502; limited-range BT.2020.
inline V3 RGB2YUV709(const V3& c) {
  const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
  return {y, (c[2] - y) / 1.8556 + 0.502, (c[0] - y) / 1.5748 + 0.502};
}
inline V3 YUV2RGB709(const V3& c) {
  const double r = c[0] + 1.5748 * (c[2] - 0.502);
  const double b = c[0] + 1.8556 * (c[1] - 0.502);
  // Red and blue follow from chroma; green is what remains of the luma equation, so the weights
  // must match those in RGB2YUV709.
  return {r, (c[0] - 0.2126 * r - 0.0722 * b) / 0.7152, b};
}
inline V3 RGB2YUV2020(const V3& c) {
  const double y = 0.2627 * c[0] + 0.6780 * c[1] + 0.0593 * c[2];
  // Luma 0 to 1 lands on 16 to 235 and chroma on 16 to 240 around 128, all divided by 255. The
  // input has to be PQ-coded already.
  return {(16.0 + 219.0 * y) / 255.0, (128.0 + 224.0 * (c[2] - y) / 1.8814) / 255.0,
          (128.0 + 224.0 * (c[0] - y) / 1.4746) / 255.0};
}
inline V3 YUV2RGB2020(const V3& c) {
  const double y = (c[0] * 255.0 - 16.0) / 219.0;
  const double u = (c[1] * 255.0 - 128.0) / 224.0;
  const double v = (c[2] * 255.0 - 128.0) / 224.0;
  const double r = y + 1.4746 * v;
  const double b = y + 1.8814 * u;
  return {r, (y - 0.2627 * r - 0.0593 * b) / 0.6780, b};
}

// The two conversions undo each other up to the rounding of their constants. Neither clamps its
// result.
struct Space {
  bool hdr = false;
  V3 ToYUV(const V3& c) const { return hdr ? RGB2YUV2020(ScRGBToBt2020(c)) : RGB2YUV709(c); }
  V3 ToRGB(const V3& c) const { return hdr ? Bt2020ToScRGB(YUV2RGB2020(c)) : YUV2RGB709(c); }

  V3 ToHSY(const V3& c) const {
    const V3 yuv = ToYUV(c);
    const double u = 2.0 * yuv[1] - 1.0, v = 2.0 * yuv[2] - 1.0;
    // The angle is shifted by -90 degrees, and negative results gain a full turn. A BT.709 grey
    // has u = v = 0.004 because its chroma sits at 0.502, so it gets hue 45 - 90 + 360 = 315 and
    // saturation 0.004, not zero.
    double hue = std::atan2(v, u) * 180.0 / kPi - 90.0;
    if (hue < 0.0) {
      hue += 360.0;
    } else if (hue > 360.0) {
      hue -= 360.0;
    }
    return {hue, std::sqrt(u * u + v * v) / std::sqrt(2.0), yuv[0]};
  }
  V3 FromHSY(const V3& hsy) const {
    // Adds back the 90 degrees taken off in ToHSY. The clamp applies to the YUV values, so the RGB
    // result can still leave 0 to 1.
    const double a = (hsy[0] + 90.0) * kPi / 180.0;
    const double m = hsy[1] * std::sqrt(2.0);
    return ToRGB(Saturate({hsy[2], (m * std::cos(a) + 1.0) / 2.0, (m * std::sin(a) + 1.0) / 2.0}));
  }
};

inline V3 RGB2HSL(V3 c) {
  // HSL is defined here for 0 to 1 only, so brighter HDR values are cut before the hue is found.
  c = Saturate(c);
  const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  const double d = mx - mn, l = (mx + mn) / 2.0;
  // Greys leave early with hue 0, which also keeps d out of the divisions below.
  if (d == 0.0) return {0.0, 0.0, l};
  const double s = l <= 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
  double h;
  if (mx == c[0]) {
    // When blue exceeds green the angle is negative and gains 360: {1, 0, 0.5} gives -30 + 360 =
    // 330.
    h = 60.0 * (c[1] - c[2]) / d + (c[1] < c[2] ? 360.0 : 0.0);
  } else if (mx == c[1]) {
    h = 60.0 * (c[2] - c[0]) / d + 120.0;
  } else {
    h = 60.0 * (c[0] - c[1]) / d + 240.0;
  }
  return {h, s, l};
}

inline double HueToRgb(double p, double q, double t) {
  // One step each way is enough for hues of 0 to 360 degrees, since the caller shifts by a third
  // of a turn at most.
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

inline V3 HSL2RGB(const V3& hsl) {
  const double s = Clamp01(hsl[1]), l = Clamp01(hsl[2]), t = hsl[0] / 360.0;
  if (s == 0.0) return {l, l, l};
  const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  const double p = 2.0 * l - q;
  return Saturate({HueToRgb(p, q, t + 1.0 / 3.0), HueToRgb(p, q, t), HueToRgb(p, q, t - 1.0 / 3.0)});
}

// Tables 0 to 24 as the fixed curves are numbered.
using FixedTables = std::array<Table, 25>;

inline V3 Temperature(V3 rgb, double temperature, double tint, const FixedTables& f) {
  const V3 src = rgb;
  // The signs are turned here: a positive temperature uses tables 3 to 5 and a negative one 0 to
  // 2; tint likewise uses 9 to 11 or 6 to 8.
  const double t = -temperature, n = -tint;
  const auto step = [&](int first, double strength) {
    const V3 in = rgb;
    // The lookup reads the current colour but the difference is taken from the original one. This
    // matters for tint, which runs after temperature has already changed rgb.
    for (int c = 0; c < 3; ++c) rgb[c] += (Lut(f[first + c], in[c]) - src[c]) * strength / 100.0;
  };
  if (t > 0.0) step(0, t);
  if (t < 0.0) step(3, -t);
  rgb = Saturate(rgb);
  if (n > 0.0) step(6, n);
  if (n < 0.0) step(9, -n);
  return Saturate(rgb);
}

struct Lights {
  double exposure = 0, contrast = 0, saturation = 0, highlights = 0, shadows = 0, whites = 0, blacks = 0;
};

inline V3 LightsFilter(V3 rgb, const Lights& v, const FixedTables& f, const Space& space) {
  V3 delta{};
  // Every lookup reads the untouched rgb and the differences are summed in delta, so the five
  // lights do not feed into each other. Strengths are percentages; the sign selects the table.
  const auto add = [&](double strength, int up, int down) {
    if (strength == 0.0) return;
    const Table& table = f[strength > 0.0 ? up : down];
    for (int c = 0; c < 3; ++c) delta[c] += (Lut(table, rgb[c]) - rgb[c]) * std::fabs(strength) / 100.0;
  };
  add(v.highlights, 14, 15);
  add(v.shadows, 16, 17);
  add(v.whites, 18, 19);
  add(v.blacks, 20, 21);
  add(v.exposure, 12, 13);
  for (int c = 0; c < 3; ++c) rgb[c] = Clamp01(rgb[c] + delta[c]);
  if (v.contrast != 0.0) {
    // The slope is 1 at contrast 0, tan 67 = 2.36 at 100 and tan 23 = 0.42 at -100, turning around
    // 0.5. The result is not clamped here.
    const double k = std::tan((45.0 + 44.0 * v.contrast * 0.005) / 180.0 * kPi);
    for (double& x : rgb) x = (x - 0.5) * k + 0.5;
  }
  if (v.saturation != 0.0) {
    V3 hsy = space.ToHSY(rgb);
    // Relative change: at 50 a saturation of 0.4 becomes 0.6, and a saturation of 0 stays 0.
    hsy[1] = Clamp01(hsy[1] + hsy[1] * v.saturation / 100.0);
    rgb = space.FromHSY(hsy);
  }
  return rgb;
}

// Curves: R, G, B, W, Hue2Sat, Hue2Hue, Hue2Lum, Lum2Sat, Sat2Sat; null: not enabled.
using CurveTables = std::array<const Table*, 9>;

inline V3 RGBCurves(V3 rgb, const CurveTables& t, const Space& space) {
  V3 src = rgb;
  // The W curve changes luma alone and comes first; the R, G and B curves then read its result.
  if (t[3]) {
    V3 yuv = space.ToYUV(src);
    yuv[0] = Lut(*t[3], yuv[0]);
    src = space.ToRGB(yuv);
    rgb = src;
  }
  for (int c = 0; c < 3; ++c) {
    if (t[c]) rgb[c] = Lut(*t[c], src[c]);
  }
  return rgb;
}

inline V3 HSYCurves(V3 rgb, const CurveTables& t, const Space& space) {
  // Every curve is looked up from the incoming colour, before any offset is applied. The Hue2
  // curves use the HSL hue, whereas the hue that gets shifted is the HSY one.
  V3 hsl = RGB2HSL(rgb);
  V3 hsy = space.ToHSY(rgb);
  hsl[0] /= 360.0;
  hsy[0] /= 360.0;
  V3 d{};
  if (t[4]) d[1] += 2.0 * Lut(*t[4], hsl[0]) - 1.0;
  // The factor makes the offset half a turn at most, with the direction reversed: a table value of
  // 255 shifts by -180 degrees, so a single wrap below is enough.
  if (t[5]) d[0] += (2.0 * Lut(*t[5], hsl[0]) - 1.0) * -0.5;
  if (t[6]) d[2] += 2.0 * Lut(*t[6], hsl[0]) - 1.0;
  if (t[7]) d[1] += 2.0 * Lut(*t[7], hsy[2]) - 1.0;
  if (t[8]) d[1] += 2.0 * Lut(*t[8], Clamp01(hsy[1] * (std::sqrt(2.0) + 1.0) / 2.0)) - 1.0;
  hsy[0] = (hsy[0] + d[0]) * 360.0;
  if (hsy[0] < 0.0) {
    hsy[0] += 360.0;
  } else if (hsy[0] > 360.0) {
    hsy[0] -= 360.0;
  }
  if (d[1] != 0.0) hsy[1] = Clamp01(hsy[1] + d[1] * hsy[1]);
  // A smooth weight from the already adjusted saturation keeps lightness changes away from greys:
  // 0 at saturation 0, 0.5 at 0.25 and 1 from 0.5 up.
  const double e = Clamp01(hsy[1] / 0.5);
  const double w = e * e * (3.0 - 2.0 * e);
  // Darkening lowers luma before the conversion to RGB, while brightening adds an equal amount to
  // the three channels after it. The two are not mirror images.
  if (d[2] < 0.0) {
    hsy[2] = Clamp01(hsy[2] + d[2] * w);
    return space.FromHSY(hsy);
  }
  rgb = space.FromHSY(hsy);
  if (d[2] > 0.0) {
    for (double& x : rgb) x = Clamp01(x + d[2] * w * hsy[2]);
  }
  return rgb;
}

struct Wheel {
  bool enabled = false;
  double r = 0, g = 0, b = 0;
};
// Shadows, halftone, highlights, shift.
using Wheels = std::array<Wheel, 4>;

inline V3 ColorWheels(V3 rgb, const Wheels& w, const FixedTables& f, const Space& space) {
  // Luma is measured once on the incoming colour, so the wheels are weighted independently and
  // their order does not matter.
  const double y = space.ToYUV(rgb)[0];
  V3 delta{};
  const auto gains = [](const Wheel& wheel) { return V3{wheel.r, wheel.g, wheel.b}; };
  if (w[2].enabled) {
    for (int c = 0; c < 3; ++c) delta[c] += gains(w[2])[c] * Lut(f[22], y) * rgb[c];
  }
  if (w[1].enabled) {
    for (int c = 0; c < 3; ++c) delta[c] += gains(w[1])[c] * Lut(f[23], y) * rgb[c];
  }
  if (w[0].enabled) {
    // The shadow part is doubled and limited to -1 to 2 before it is added; the other wheels have
    // no limit of their own.
    for (int c = 0; c < 3; ++c) delta[c] += std::clamp(gains(w[0])[c] * Lut(f[24], y) * rgb[c] * 2.0, -1.0, 2.0);
  }
  // Shift has no luma table and acts on all tones alike, in proportion to the channel value.
  if (w[3].enabled) {
    for (int c = 0; c < 3; ++c) delta[c] += gains(w[3])[c] * rgb[c];
  }
  for (int c = 0; c < 3; ++c) rgb[c] = Clamp01(rgb[c] + delta[c]);
  return rgb;
}

// 1 inside the range, falling linearly to 0 on each side: with lo = 10 and left = 5, v = 7 gives 1
// - 3/5 = 0.4. The strict comparisons make a ramp of width 0 empty, so its division is never
// reached.
inline double GetRatio(double v, double lo, double hi, double left, double right) {
  if (lo <= v && v <= hi) return 1.0;
  if (lo - left < v && v < lo) return 1.0 - (lo - v) / left;
  if (hi < v && v < hi + right) return 1.0 - (v - hi) / right;
  return 0.0;
}

inline double CheckRatio(double v, int centre, int range, int left, int right, double carry) {
  const double lo = centre - range / 2.0, hi = centre + range / 2.0;
  // Tries the value one period up and down so that ranges can cross the end of the scale: centre 0
  // with range 40 covers -20 to 20, and hue 350 matches as -10. The first non-zero ratio wins, not
  // the largest.
  for (double x : {v, v + carry, v - carry}) {
    const double r = GetRatio(x, lo, hi, left, right);
    if (r > 0.0) return r;
  }
  return 0.0;
}

inline double Match(const HSLColor& e, double h, double s, double l) {
  // The ratios multiply, so a miss on one axis gives 0 and two halves give 0.25. Saturation and
  // lightness are compared in percent, with a period of 100.
  return CheckRatio(h, e.hue, e.hueRange, e.hueLeftGradientRange, e.hueRightGradientRange, 360.0) *
         CheckRatio(100.0 * s, e.sat, e.satRange, e.satLeftGradientRange, e.satRightGradientRange, 100.0) *
         CheckRatio(100.0 * l, e.lum, e.lumRange, e.lumLeftGradientRange, e.lumRightGradientRange, 100.0);
}

// entries: what the editor uploads (at most 16); test: the qualifier test view.
inline V4 HSLFilter(V4 color, const std::vector<HSLColor>& entries, const std::optional<HSLColor>& test) {
  // Returns the colour unclamped. With entries present it passes through HSL instead, which limits
  // it to 0 to 1 even where nothing matches.
  if (entries.empty() && !test) return color;
  const V3 hsl = RGB2HSL({color[0], color[1], color[2]});
  double h = hsl[0], s = hsl[1], l = hsl[2];
  if (test) {
    const double r = Clamp01(Match(*test, h, s, l));
    // The test view ignores the entries and fades unmatched colours to mid grey: at r = 0.25 a
    // channel of 0.9 becomes 0.6. Alpha stays.
    for (int c = 0; c < 3; ++c) color[c] = color[c] + (0.5 - color[c]) * (1.0 - r);
    return color;
  }
  V4 delta{};
  // Each entry is matched against the original h, s and l, so overlapping entries add up
  // regardless of their order.
  for (const HSLColor& e : entries) {
    const double r = Match(e, h, s, l);
    delta[0] += e.hueOffset * r;
    delta[1] += e.satOffset * r;
    delta[2] += e.lumOffset * r;
    delta[3] += e.alphaOffset * r;
  }
  h += delta[0];
  if (h > 360.0) h -= 360.0;
  if (h < 0.0) h += 360.0;
  const double ds = std::clamp(delta[1] / 100.0, -1.0, 1.0);
  // Lowering can remove all saturation, while raising adds half of it at most: an offset of 100
  // gives s * 1.5.
  if (ds < 0.0) s *= 1.0 + ds;
  if (ds > 0.0) s *= 1.0 + ds / 2.0;
  s = Clamp01(s);
  const double dl = std::clamp(delta[2] / 100.0, -1.0, 1.0);
  // Uses the saturation just changed, so a grey has weight 0 and its lightness does not move.
  const double w = l < 0.5 ? 2.0 * s * l : s;
  if (dl < 0.0) l += w * (1.0 - l) * dl;
  // The 1.15 still leaves some push near white. A saturation offset of 100 cancels the brightening
  // and a negative one strengthens it.
  if (dl > 0.0) l += w * (1.15 - l) * (1.0 - ds) * dl;
  l = Clamp01(l);
  const V3 rgb = HSL2RGB({h, s, l});
  // A positive alpha offset takes opacity away: 50 at full match lowers alpha by 0.5.
  return {rgb[0], rgb[1], rgb[2], Clamp01(color[3] - delta[3] / 100.0)};
}

}  // namespace color_reference
