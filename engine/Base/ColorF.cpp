/*
 * Converts colours between RGB and HSL, HSV or YCbCr, and supplies random and palette colours. For
 * HSL and HSV, the largest channel picks the hue's sector and the spread between largest and
 * smallest gives the saturation; YCbCr goes through TransformColor with a constant matrix. The
 * float converters clamp their inputs except hue, which is used as given. The integer overloads
 * scale to the float ranges, call the float form and truncate the result.
 */
#include "Base/ColorF.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

namespace {

// Rows are the BT.709 full-range equations; stored column-major for TransformColor.
const float kRgbToYCbCr[4][4] = {
    {0.2126f, -0.1146f, 0.5f, 0.0f},
    {0.7152f, -0.3854f, -0.4542f, 0.0f},
    {0.0722f, 0.5f, -0.0458f, 0.0f},
    {0.0f, 0.502f, 0.502f, 1.0f},
};

// The last row folds in the removal of the 0.502 chroma offset: for red, -1.5748 * 0.502 is about
// -0.7905.
const float kYCbCrToRgb[4][4] = {
    {1.0f, 1.0f, 1.0f, 0.0f},
    {0.0f, -0.18732f, 1.8556f, 0.0f},
    {1.5748f, -0.4681f, 0.0f, 0.0f},
    {-0.7905f, 0.329f, -0.9314f, 1.0f},
};

// PaletteColor picks by position, so reordering entries changes the colour an index yields; its
// modulus must match the entry count.
const char* const kPalette[18] = {
    "F65602", "E7C448", "0FAB5F", "7D5CB3", "0163F6", "C9D3AA", "9CB3ED", "36A2ED", "F4AF92",
    "7FB524", "5E63F6", "EC4463", "F68F03", "D02201", "024B4E", "3C19EC", "013165", "6DD4E6",
};

int HexByte(const char* text) {
  int value = 0;
  // The explicit end lets a pair be read from the middle of a longer string; "F6" gives 246.
  std::from_chars(text, text + 2, value, 16);
  return value;
}

}  // namespace

float Clamp01(float value) {
  if (value < 0.0f) return 0.0f;
  if (value > 1.0f) return 1.0f;
  return value;
}

std::pair<float, float> Clamp01(const std::pair<float, float>& value) {
  return {Clamp01(value.first), Clamp01(value.second)};
}

ColorF Clamp01(const ColorF& color) { return ColorF(Clamp01(color.v0), Clamp01(color.v1), Clamp01(color.v2)); }

ColorF RgbToHsl(const ColorF& rgb) {
  const ColorF c = Clamp01(rgb);
  const float r = c.v0, g = c.v1, b = c.v2;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float d = max - min;
  const float sum = max + min;
  const float lightness = sum / 2;
  // Greys leave here, before the divisions by d; black and white would also make a saturation
  // divisor zero.
  if (d == 0.0f) return ColorF(0.0f, 0.0f, lightness);

  const float saturation = lightness <= 0.5f ? d / sum : d / (2 - sum);
  float hue;
  if (max == r) {
    hue = 60 * (g - b) / d;
    // Between magenta and red the angle comes out negative: (1, 0, 0.5) gives -30, stored as 330.
    if (g < b) hue += 360;
  } else if (max == g) {
    hue = 60 * (b - r) / d + 120;
  } else {
    hue = 60 * (r - g) / d + 240;
  }
  return ColorF(hue, saturation, lightness);
}

// Gives one channel's level at t, a fraction of the hue circle: it climbs from p to q over the
// first sixth, holds q until one half, falls back to p by two thirds and stays there. One wrap is
// enough for hues 0..360, where t runs from -1/3 to 4/3.
float HueToRgb(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 0.16666666666666666) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 0.6666666666666666) return static_cast<float>(p + (q - p) * (0.6666666666666666 - t) * 6);
  return p;
}

ColorF HslToRgb(const ColorF& hsl) {
  const float s = Clamp01(hsl.v1);
  const float l = Clamp01(hsl.v2);
  const float h = hsl.v0 / 360;
  if (s == 0.0f) return ColorF(l, l, l);

  // q is the highest channel level and p the lowest, with l midway. Hue 30, s 1, l 0.5 gives q =
  // 1, p = 0; red at t = 0.417 gets 1, green at 0.083 gets 0.5, and blue at -0.25 wraps to 0.75
  // and gets 0.
  const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  return Clamp01(ColorF(HueToRgb(p, q, static_cast<float>(h + 0.3333333333333333)), HueToRgb(p, q, h),
                        HueToRgb(p, q, static_cast<float>(h - 0.3333333333333333))));
}

ColorF RgbToHsv(const ColorF& rgb) {
  const ColorF c = Clamp01(rgb);
  const float r = c.v0, g = c.v1, b = c.v2;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float d = max - min;
  const float saturation = max == 0.0f ? 0.0f : d / max;
  // max is at most 1 after the clamp, so a zero saturation means d is zero; this return also
  // protects the divisions below.
  if (saturation == 0.0f) return ColorF(0.0f, 0.0f, max);

  float h;
  if (r == max) {
    h = (g - b) / d;
  } else if (g == max) {
    h = 2 + (b - r) / d;
  } else {
    h = 4 + (r - g) / d;
  }
  float hue = 60 * h;
  if (hue < 0) hue += 360;
  return ColorF(hue, saturation, max);
}

ColorF HsvToRgb(const ColorF& hsv) {
  const float s = Clamp01(hsv.v1);
  const float v = Clamp01(hsv.v2);
  if (s == 0.0f) return ColorF(v, v, v);

  const float h = hsv.v0 / 60;
  const int i = static_cast<int>(std::floor(h));
  const float f = h - static_cast<float>(i);
  // Within a sector p is the constant low level, q falls from v towards p and t rises from p
  // towards v. Hue 90 with s = v = 1 gives i = 1, f = 0.5, hence (0.5, 1, 0).
  const float p = v * (1 - s);
  const float q = v * (1 - s * f);
  const float t = v * (1 - s * (1 - f));
  // Every sector other than 0..4 takes the last formula, so a hue of exactly 360 lands there.
  switch (i) {
    case 0:
      return ColorF(v, t, p);
    case 1:
      return ColorF(q, v, p);
    case 2:
      return ColorF(p, v, t);
    case 3:
      return ColorF(p, q, v);
    case 4:
      return ColorF(t, p, v);
    default:
      return ColorF(v, p, q);
  }
}

ColorF TransformColor(const float matrix[4][4], const ColorF& color) {
  float out[3];
  for (int k = 0; k < 3; ++k) {
    out[k] = matrix[0][k] * color.v0 + matrix[1][k] * color.v1 + matrix[2][k] * color.v2 + matrix[3][k];
  }
  return ColorF(out[0], out[1], out[2]);
}

// The outer clamp matters even for valid RGB: pure blue reaches Cb = 0.5 + 0.502 = 1.002.
ColorF RgbToYCbCr(const ColorF& rgb) { return Clamp01(TransformColor(kRgbToYCbCr, Clamp01(rgb))); }

ColorF YCbCrToRgb(const ColorF& ycbcr) { return Clamp01(TransformColor(kYCbCrToRgb, Clamp01(ycbcr))); }

// For example, (255, 128, 0) gives hue 30.1, stored as 30, with 100 and 50; converting back yields
// green 127, not 128.
void RgbToHsl(int r, int g, int b, int* h, int* s, int* l) {
  const ColorF hsl = RgbToHsl(ColorF(r / 255.0f, g / 255.0f, b / 255.0f));
  *h = static_cast<int>(hsl.v0);
  *s = static_cast<int>(hsl.v1 * 100);
  *l = static_cast<int>(hsl.v2 * 100);
}

void HslToRgb(int h, int s, int l, int* r, int* g, int* b) {
  const ColorF rgb = HslToRgb(ColorF(static_cast<float>(h), s / 100.0f, l / 100.0f));
  *r = static_cast<int>(rgb.v0 * 255);
  *g = static_cast<int>(rgb.v1 * 255);
  *b = static_cast<int>(rgb.v2 * 255);
}

void RgbToHsv(int r, int g, int b, int* h, int* s, int* v) {
  const ColorF hsv = RgbToHsv(ColorF(r / 255.0f, g / 255.0f, b / 255.0f));
  *h = static_cast<int>(hsv.v0);
  *s = static_cast<int>(hsv.v1 * 100);
  *v = static_cast<int>(hsv.v2 * 100);
}

void HsvToRgb(int h, int s, int v, int* r, int* g, int* b) {
  const ColorF rgb = HsvToRgb(ColorF(static_cast<float>(h), s / 100.0f, v / 100.0f));
  *r = static_cast<int>(rgb.v0 * 255);
  *g = static_cast<int>(rgb.v1 * 255);
  *b = static_cast<int>(rgb.v2 * 255);
}

void RgbToYCbCr(int r, int g, int b, int* y, int* cb, int* cr) {
  const ColorF ycc = RgbToYCbCr(ColorF(r / 255.0f, g / 255.0f, b / 255.0f));
  *y = static_cast<int>(ycc.v0 * 255);
  *cb = static_cast<int>(ycc.v1 * 128);
  *cr = static_cast<int>(ycc.v2 * 128);
}

void YCbCrToRgb(int y, int cb, int cr, int* r, int* g, int* b) {
  const ColorF rgb = YCbCrToRgb(ColorF(y / 255.0f, cb / 255.0f, cr / 255.0f));
  *r = static_cast<int>(rgb.v0 * 255);
  *g = static_cast<int>(rgb.v1 * 255);
  *b = static_cast<int>(rgb.v2 * 255);
}

ColorF RandomColor() {
  std::random_device device("/dev/urandom");
  std::ranlux48 engine(device());
  std::uniform_int_distribution<int> draw(0, 359);
  const int a = draw(engine);
  const int b = draw(engine);
  const int c = draw(engine);
  // Dividing by 360 keeps the fraction below 1, so the top draw, 359, adds 24 here and 29 to the
  // lightness.
  const int saturation = static_cast<int>(std::trunc(b / 360.0 * 25)) + 70;
  const int lightness = static_cast<int>(std::trunc(c / 360.0 * 30)) + 30;
  int r = 0, g = 0, bl = 0;
  HslToRgb(a, saturation, lightness, &r, &g, &bl);
  return ColorF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(bl));
}

ColorF PaletteColor(uint64_t index) {
  const char* entry = kPalette[index % 18];
  // Divide by 255 before passing this to a float converter, whose clamp would flatten larger
  // components to 1.
  return ColorF(static_cast<float>(HexByte(entry)), static_cast<float>(HexByte(entry + 2)),
                static_cast<float>(HexByte(entry + 4)));
}
