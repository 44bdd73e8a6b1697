/*
 * Computes the pixel expected from blending a layer over a base, for a mode number and an opacity.
 * ReferenceBlend is the entry: it passes ordinary pixels straight to BlendFormula and wraps HDR
 * ones in a conversion there and back. BlendFormula works out a target colour for the mode and,
 * for most modes, moves the base towards it by layer alpha times opacity. The hue, saturation and
 * lightness modes get their target through ToHsl and FromHsl. The functions keep no state, and
 * colours are not premultiplied by alpha.
 */
#pragma once
// The painter's blend program in double, the CPU reference the blend and multi-colour tests
// compare with.

#include <algorithm>
#include <array>
#include <cmath>

#include "BlockEffectTestSupport.h"

// The weights add up to 1, so white gives 1. Alpha is ignored.
inline double Luma(const Rgba& c) { return 0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2]; }
// A target with alpha 1 makes the later Mix raise the result's alpha too: from 0.5 with k = 0.5 it
// becomes 0.75.
inline Rgba Opaque(Rgba t) {
  for (int i = 0; i < 3; ++i) t[i] = std::clamp(t[i], 0.0, 1.0);
  t[3] = 1.0;
  return t;
}
// Alpha is interpolated like the colours, and nothing is clamped; k = 0 returns x.
inline Rgba Mix(const Rgba& x, const Rgba& t, double k) {
  Rgba r{};
  for (int i = 0; i < 4; ++i) r[i] = x[i] + (t[i] - x[i]) * k;
  return r;
}
// f also runs on alpha. That matters for modes 1 and 2, whose targets skip Opaque: in mode 2,
// alphas of 0.5 and 0.5 give a target alpha of 0.25.
template <class F>
inline Rgba Each(const Rgba& b, const Rgba& l, F f) {
  Rgba r{};
  for (int i = 0; i < 4; ++i) r[i] = f(b[i], l[i]);
  return r;
}

// Returns hue in degrees and the other two in 0 to 1. Greys have d = 0 and keep hue and saturation
// 0, which also avoids dividing by zero. When red leads and green is below blue, 360 keeps the hue
// positive: (1, 0, 0.5) gives -30 + 360 = 330.
inline std::array<double, 3> ToHsl(Rgba c) {
  for (int i = 0; i < 3; ++i) c[i] = std::clamp(c[i], 0.0, 1.0);
  const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]}), d = mx - mn;
  const double l = (mx + mn) / 2;
  double h = 0, s = 0;
  if (d > 0) {
    s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    if (mx == c[0]) h = 60 * (c[1] - c[2]) / d + (c[1] < c[2] ? 360 : 0);
    else if (mx == c[1]) h = 60 * (c[2] - c[0]) / d + 120;
    else h = 60 * (c[0] - c[1]) / d + 240;
  }
  return {h, s, l};
}
// One channel of the colour, with t the hue as a fraction of a turn, shifted by a third per
// channel. A single wrap is enough because the shifted value stays within -1/3 to 4/3.
inline double HueToRgb(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}
// Takes the hue in degrees, as ToHsl gives it. For h = 120, s = 1, l = 0.5, q is 1 and p is 0:
// green falls on the plateau and gets 1, red and blue get 0.
inline Rgba FromHsl(double h, double s, double l, double a) {
  s = std::clamp(s, 0.0, 1.0), l = std::clamp(l, 0.0, 1.0), h /= 360;
  if (s == 0) return {l, l, l, a};
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
  return {std::clamp(HueToRgb(p, q, h + 1.0 / 3), 0.0, 1.0), std::clamp(HueToRgb(p, q, h), 0.0, 1.0),
          std::clamp(HueToRgb(p, q, h - 1.0 / 3), 0.0, 1.0), a};
}

// One pixel of the blend program in double: B base, L layer, in the blending space.
inline Rgba BlendFormula(const Rgba& B, const Rgba& L, int mode, double opacity) {
  const double k = L[3] * opacity;
  // Keeps divisors positive. In mode 7 a full layer value of 1 divides by 1e-6, and Opaque then
  // brings the huge quotient back to 1.
  auto safe = [](double v) { return std::max(v, 1e-6); };
  // Chooses between a dark and a light formula by y, with a linear crossfade from 0.45 to 0.55
  // instead of a jump: y = 0.5 takes half of each. Both are clamped before they are mixed.
  auto pick = [&](double y, const Rgba& t1, const Rgba& t2) {
    const Rgba a = Opaque(t1), b = Opaque(t2);
    return Mix(B, y <= 0.45 ? a : (y > 0.55 ? b : Mix(a, b, (y - 0.45) * 10)), k);
  };
  // Shared by modes 9 and 11, which differ in whose luma steers the choice. At b = 0.5 both
  // formulas give l.
  const Rgba overlay1 = Each(B, L, [](double b, double l) { return 2 * b * l; });
  const Rgba overlay2 = Each(B, L, [](double b, double l) { return 1 - 2 * (1 - b) * (1 - l); });
  const auto hb = ToHsl(B), hl = ToHsl(L);
  Rgba r{};
  switch (mode) {
    case 1: r = Mix(B, Each(B, L, [](double b, double l) { return std::min(b, l); }), k); break;
    case 2: r = Mix(B, Each(B, L, [](double b, double l) { return b * l; }), k); break;
    case 3: r = Mix(B, Opaque(Each(B, L, [&](double b, double l) { return (b + l - 1) / safe(l); })), k); break;
    case 4: r = Mix(B, Opaque(Each(B, L, [](double b, double l) { return b + l - 1; })), k); break;
    case 5: r = Mix(B, Opaque(Each(B, L, [](double b, double l) { return std::max(b, l); })), k); break;
    case 6: r = Mix(B, Opaque(Each(B, L, [](double b, double l) { return 1 - (1 - b) * (1 - l); })), k); break;
    case 7: r = Mix(B, Opaque(Each(B, L, [&](double b, double l) { return b / safe(1 - l); })), k); break;
    case 8: r = Mix(B, Opaque(Each(B, L, [](double b, double l) { return b + l; })), k); break;
    case 9: r = pick(Luma(B), overlay1, overlay2); break;
    case 10:
      // A layer value of 0.5 makes 2l - 1 zero, so both halves leave the base as it was.
      r = pick(Luma(B), Each(B, L, [](double b, double l) { return b + (2 * l - 1) * (b - b * b); }),
               Each(B, L, [](double b, double l) { return b + (2 * l - 1) * (std::sqrt(std::max(b, 0.0)) - b); }));
      break;
    case 11: r = pick(Luma(L), overlay1, overlay2); break;  // overlay steered by the layer
    case 12:
      r = pick(Luma(B), Each(B, L, [&](double b, double l) { return 1 - (1 - b) / safe(2 * l); }),
               Each(B, L, [&](double b, double l) { return b / safe(2 * (1 - l)); }));
      break;
    case 13: r = Mix(B, Opaque(Each(B, L, [](double b, double l) { return 2 * l + b - 1; })), k); break;
    // The base is confined to the range from 2l - 1 to 2l. With l = 0.8 a base of 0.3 rises to
    // 0.6; with l = 0.2 a base of 0.9 drops to 0.4.
    case 14: {
      const Rgba lo = Opaque(Each(B, L, [](double, double l) { return 2 * l - 1; }));
      const Rgba hi = Opaque(Each(B, L, [](double, double l) { return 2 * l; }));
      Rgba t{};
      for (int i = 0; i < 3; ++i) t[i] = std::min(std::max(B[i], lo[i]), hi[i]);
      t[3] = 1;
      r = Mix(B, t, k);
      break;
    }
    // A channel switches on when the sum reaches 1: 0.7 + 0.4 gives 1, 0.5 + 0.4 gives 0.
    case 15: r = Mix(B, {std::floor(B[0] + L[0]), std::floor(B[1] + L[1]), std::floor(B[2] + L[2]), 1}, k); break;
    case 16: r = Mix(B, {std::abs(L[0] - B[0]), std::abs(L[1] - B[1]), std::abs(L[2] - B[2]), 1}, k); break;
    case 17: r = Mix(B, Opaque(Each(B, L, [](double b, double l) { return b + l - 2 * b * l; })), k); break;
    case 18: r = Mix(B, Opaque(Each(B, L, [](double b, double l) { return b - l; })), k); break;
    case 19: r = Mix(B, Opaque(Each(B, L, [&](double b, double l) { return b / safe(l); })), k); break;
    case 20: r = Mix(B, Opaque(FromHsl(hl[0], hb[1], hb[2], 1)), k); break;
    case 21: r = Mix(B, Opaque(FromHsl(hb[0], hl[1], hb[2], 1)), k); break;
    // Unlike the three modes around it, the target keeps the base's alpha, so Mix leaves alpha
    // unchanged.
    case 22: r = Mix(B, FromHsl(hl[0], hl[1], hb[2], B[3]), k); break;
    case 23: r = Mix(B, Opaque(FromHsl(hb[0], hb[1], hl[2], 1)), k); break;
    // Opacity plays no part here: colours are weighted by their share of the summed alphas. Alphas
    // 0.25 and 0.75 give the layer three quarters and a result alpha of 1.
    case 24: {
      const double s = B[3] + L[3], t = s > 0 ? L[3] / s : 0;
      r = {B[0] + (L[0] - B[0]) * t, B[1] + (L[1] - B[1]) * t, B[2] + (L[2] - B[2]) * t, std::clamp(s, 0.0, 1.0)};
      break;
    }
    // Any other mode number lays the layer over the base. With both alphas at 0.5 the result alpha
    // is 0.75, made up of one third base and two thirds layer. The zero cases come first so that
    // the division by a is not reached with a = 0.
    default: {
      const double a1 = B[3], a2 = k;
      if (a1 == 0 && a2 == 0) r = {0, 0, 0, 0};
      else if (a1 == 0) r = {L[0], L[1], L[2], a2};
      else if (a2 == 0) r = B;
      else {
        const double a = a1 + a2 - a1 * a2;
        for (int i = 0; i < 3; ++i) r[i] = (B[i] * a1 * (1 - a2) + L[i] * a2) / a;
        r[3] = a;
      }
    }
  }
  // A fully transparent layer returns the base exactly, whatever the mode computed, including the
  // colour of a base whose own alpha is 0.
  if (L[3] <= 0) r = B;
  return r;
}

// HDR pixels blend in PQ-encoded BT.2020 and come back to linear light.
inline Rgba ReferenceBlend(const Rgba& base, const Rgba& layer, int mode, double opacity, bool hdr) {
  if (!hdr) return BlendFormula(base, layer, mode, opacity);
  return ReferenceFromPQ2020(BlendFormula(ReferenceToPQ2020(base), ReferenceToPQ2020(layer), mode, opacity));
}
