#pragma once
// A three-float colour value and conversions between RGB and the HSL, HSV and YCbCr models.
//
// Scales of the float forms: RGB 0..1, hue in degrees [0, 360), saturation, lightness and value
// 0..1, Y/Cb/Cr 0..1. The integer forms take and give RGB 0..255, hue in whole degrees,
// saturation, lightness and value in whole percent, and truncate their outputs toward zero,
// so an integer round trip need not return the starting colour.
//
// All functions are pure (RandomColor aside) and may run on any thread.

#include <cstdint>
#include <utility>

// Holds RGB, HSL, HSV or YCbCr depending on the function that made it.
struct ColorF {
  ColorF(float c0, float c1, float c2) : v0(c0), v1(c1), v2(c2) {}
  float v0;
  float v1;
  float v2;
};

float Clamp01(float value);
std::pair<float, float> Clamp01(const std::pair<float, float>& value);
ColorF Clamp01(const ColorF& color);

ColorF RgbToHsl(const ColorF& rgb);
ColorF HslToRgb(const ColorF& hsl);
ColorF RgbToHsv(const ColorF& rgb);
ColorF HsvToRgb(const ColorF& hsv);
// BT.709 full range with 0.502 as the chroma offset.
ColorF RgbToYCbCr(const ColorF& rgb);
ColorF YCbCrToRgb(const ColorF& ycbcr);

void RgbToHsl(int r, int g, int b, int* h, int* s, int* l);
void HslToRgb(int h, int s, int l, int* r, int* g, int* b);
void RgbToHsv(int r, int g, int b, int* h, int* s, int* v);
void HsvToRgb(int h, int s, int v, int* r, int* g, int* b);
// Y comes back on 0..255, Cb and Cr on 0..128.
void RgbToYCbCr(int r, int g, int b, int* y, int* cb, int* cr);
void YCbCrToRgb(int y, int cb, int cr, int* r, int* g, int* b);

float HueToRgb(float p, float q, float t);

// matrix is column-major (matrix[column][row], as GLSL and glm store it); the colour is
// treated as (c0, c1, c2, 1) and the fourth row of the result is dropped.
ColorF TransformColor(const float matrix[4][4], const ColorF& color);

// A random colour of saturation 70..94 % and lightness 30..59 %, as RGB on the 0..255 scale.
ColorF RandomColor();
// Entry index % 18 of a fixed palette, as RGB on the 0..255 scale.
ColorF PaletteColor(uint64_t index);
