#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorShaderSources.h"

#include <string>

#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"

namespace {

const char* const kHeader = R"(#version 330
uniform sampler2D TexSrc;
in vec2 texuv;
out vec4 out_color;

)";

const char* const kColorSpace = R"(
const float PI = 3.1415926;

vec3 saturate(vec3 c) { return clamp(c, 0.0, 1.0); }
float saturate(float v) { return clamp(v, 0.0, 1.0); }

float lut(sampler1D table, float x) { return texture(table, x).r; }

// h in degrees, s and l in 0..1.
vec3 RGB2HSL(vec3 rgb) {
  rgb = clamp(rgb, 0.0, 1.0);
  float mx = max(rgb.r, max(rgb.g, rgb.b));
  float mn = min(rgb.r, min(rgb.g, rgb.b));
  float d = mx - mn;
  float l = (mx + mn) / 2.0;
  float h = 0.0;
  float s = 0.0;
  if (d != 0.0) {
    s = l <= 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn);
    if (mx == rgb.r) {
      h = 60.0 * (rgb.g - rgb.b) / d;
      if (rgb.g < rgb.b) h += 360.0;
    } else if (mx == rgb.g) {
      h = 60.0 * (rgb.b - rgb.r) / d + 120.0;
    } else {
      h = 60.0 * (rgb.r - rgb.g) / d + 240.0;
    }
  }
  return vec3(h, s, l);
}

float hueToRgb(float p, float q, float t) {
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 1.0 / 2.0) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}

vec3 HSL2RGB(vec3 hsl) {
  float s = clamp(hsl.y, 0.0, 1.0);
  float l = clamp(hsl.z, 0.0, 1.0);
  float t = hsl.x / 360.0;
  if (s == 0.0) return vec3(l);
  float q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  float p = 2.0 * l - q;
  return clamp(vec3(hueToRgb(p, q, t + 1.0 / 3.0), hueToRgb(p, q, t), hueToRgb(p, q, t - 1.0 / 3.0)), 0.0, 1.0);
}

vec3 RGB2YUV(vec3 rgb) { return IsHDR ? RGB2YUV2020(scRGBToBt2020(rgb)) : RGB2YUV709(rgb); }
vec3 YUV2RGB(vec3 yuv) { return IsHDR ? Bt2020ToscRGB(YUV2RGB2020(yuv)) : YUV2RGB709(yuv); }

// Hue in degrees, saturation 0..1 (chroma length over sqrt 2), luma.
vec3 RGB2HSY(vec3 rgb) {
  vec3 yuv = RGB2YUV(rgb);
  float U = 2.0 * yuv.y - 1.0;
  float V = 2.0 * yuv.z - 1.0;
  // atan(0, 0) is undefined in GLSL; take 0 as the C library does.
  float angle = (U == 0.0 && V == 0.0) ? 0.0 : atan(V, U);
  float hue = angle * 180.0 / PI - 90.0;
  if (hue < 0.0) {
    hue += 360.0;
  } else if (hue > 360.0) {
    hue -= 360.0;
  }
  return vec3(hue, sqrt(U * U + V * V) / sqrt(2.0), yuv.x);
}

vec3 HSY2RGB(vec3 hsy) {
  float a = (hsy.x + 90.0) * PI / 180.0;
  float m = hsy.y * sqrt(2.0);
  float u = (m * cos(a) + 1.0) / 2.0;
  float v = (m * sin(a) + 1.0) / 2.0;
  return YUV2RGB(saturate(vec3(hsy.z, u, v)));
}
)";

const char* const kTemp = R"(
uniform float temperature = 0.0;
uniform float tint = 0.0;
uniform sampler1D TexTempUpR;
uniform sampler1D TexTempUpG;
uniform sampler1D TexTempUpB;
uniform sampler1D TexTempDownR;
uniform sampler1D TexTempDownG;
uniform sampler1D TexTempDownB;
uniform sampler1D TexTintUpR;
uniform sampler1D TexTintUpG;
uniform sampler1D TexTintUpB;
uniform sampler1D TexTintDownR;
uniform sampler1D TexTintDownG;
uniform sampler1D TexTintDownB;

vec3 temp_filter(vec3 rgb) {
  vec3 src = rgb;
  float t = -temperature;
  float n = -tint;
  if (t > 0.0) {
    rgb += (vec3(lut(TexTempUpR, rgb.r), lut(TexTempUpG, rgb.g), lut(TexTempUpB, rgb.b)) - src) * t / 100.0;
  }
  if (t < 0.0) {
    rgb += (vec3(lut(TexTempDownR, rgb.r), lut(TexTempDownG, rgb.g), lut(TexTempDownB, rgb.b)) - src) * -t / 100.0;
  }
  rgb = saturate(rgb);
  // The tint tables read the temperature result; the change is measured from the source.
  if (n > 0.0) {
    rgb += (vec3(lut(TexTintUpR, rgb.r), lut(TexTintUpG, rgb.g), lut(TexTintUpB, rgb.b)) - src) * n / 100.0;
  }
  if (n < 0.0) {
    rgb += (vec3(lut(TexTintDownR, rgb.r), lut(TexTintDownG, rgb.g), lut(TexTintDownB, rgb.b)) - src) * -n / 100.0;
  }
  return saturate(rgb);
}

void main() {
  vec4 color = texture(TexSrc, texuv);
  if (IsHDR) color.rgb = scRGBToBt2020(color.rgb);
  color.rgb = temp_filter(color.rgb);
  if (IsHDR) color.rgb = Bt2020ToscRGB(color.rgb);
  out_color = color;
}
)";

const char* const kLights = R"(
uniform float exposure = 0.0;
uniform float contrast = 0.0;
uniform float saturation = 0.0;
uniform float highlights = 0.0;
uniform float shadows = 0.0;
uniform float whites = 0.0;
uniform float blacks = 0.0;
uniform sampler1D TexhighlightsUp;
uniform sampler1D TexhighlightsDown;
uniform sampler1D TexshadowsUp;
uniform sampler1D TexshadowsDown;
uniform sampler1D TexWhitesUp;
uniform sampler1D TexWhitesDown;
uniform sampler1D TexblacksUp;
uniform sampler1D TexblacksDown;
uniform sampler1D TexExposureUp;
uniform sampler1D TexExposureDown;

// One table serves all three channels; strength in percent, its sign picks the table.
vec3 light_delta(vec3 rgb, float strength, sampler1D up, sampler1D down) {
  if (strength > 0.0) return (vec3(lut(up, rgb.r), lut(up, rgb.g), lut(up, rgb.b)) - rgb) * strength / 100.0;
  if (strength < 0.0) return (vec3(lut(down, rgb.r), lut(down, rgb.g), lut(down, rgb.b)) - rgb) * -strength / 100.0;
  return vec3(0.0);
}

vec3 lights_filter(vec3 rgb) {
  vec3 delta = light_delta(rgb, highlights, TexhighlightsUp, TexhighlightsDown);
  delta += light_delta(rgb, shadows, TexshadowsUp, TexshadowsDown);
  delta += light_delta(rgb, whites, TexWhitesUp, TexWhitesDown);
  delta += light_delta(rgb, blacks, TexblacksUp, TexblacksDown);
  delta += light_delta(rgb, exposure, TexExposureUp, TexExposureDown);
  rgb = saturate(rgb + delta);
  if (contrast != 0.0) {
    float c = contrast * 0.01 * 0.5;
    float k = tan((45.0 + 44.0 * c) / 180.0 * PI);
    rgb = (rgb - 0.5) * k + 0.5;
  }
  if (saturation != 0.0) {
    vec3 hsy = RGB2HSY(rgb);
    hsy.y = clamp(hsy.y + hsy.y * saturation / 100.0, 0.0, 1.0);
    rgb = HSY2RGB(hsy);
  }
  return rgb;
}

void main() {
  vec4 color = texture(TexSrc, texuv);
  if (IsHDR) color.rgb = scRGBToBt2020(color.rgb);
  color.rgb = lights_filter(color.rgb);
  if (IsHDR) color.rgb = Bt2020ToscRGB(color.rgb);
  out_color = color;
}
)";

const char* const kRGBCurve = R"(
uniform int iRGBCurveEnabled = 1;
uniform int TexREnabled = 0;
uniform int TexGEnabled = 0;
uniform int TexBEnabled = 0;
uniform int TexWEnabled = 0;
uniform sampler1D TexR;
uniform sampler1D TexG;
uniform sampler1D TexB;
uniform sampler1D TexW;

vec3 rgb_curve_filter(vec3 rgb) {
  if (iRGBCurveEnabled == 0) return rgb;
  vec3 src = rgb;
  if (TexWEnabled != 0) {
    vec3 yuv = RGB2YUV(src);
    yuv.x = lut(TexW, yuv.x);
    src = YUV2RGB(yuv);
    rgb = src;
  }
  // The channel curves act on the master curve's result.
  if (TexREnabled != 0) rgb.r = lut(TexR, src.r);
  if (TexGEnabled != 0) rgb.g = lut(TexG, src.g);
  if (TexBEnabled != 0) rgb.b = lut(TexB, src.b);
  return rgb;
}
)";

const char* const kHSYCurve = R"(
uniform int iHSYCurveEnabled = 1;
uniform int TexHue2SatEnabled = 0;
uniform int TexHue2HueEnabled = 0;
uniform int TexHue2LumEnabled = 0;
uniform int TexLum2SatEnabled = 0;
uniform int TexSat2SatEnabled = 0;
uniform sampler1D TexHue2Sat;
uniform sampler1D TexHue2Hue;
uniform sampler1D TexHue2Lum;
uniform sampler1D TexLum2Sat;
uniform sampler1D TexSat2Sat;

vec3 hsy_curve_filter(vec3 rgb) {
  if (iHSYCurveEnabled == 0) return rgb;
  vec3 hsl = RGB2HSL(rgb);
  vec3 hsy = RGB2HSY(rgb);
  hsl.x /= 360.0;
  hsy.x /= 360.0;
  vec3 d = vec3(0.0);
  // The hue-driven curves read the HSL hue; the shift applies to the HSY hue.
  if (TexHue2SatEnabled != 0) d.y += 2.0 * lut(TexHue2Sat, hsl.x) - 1.0;
  if (TexHue2HueEnabled != 0) d.x += (2.0 * lut(TexHue2Hue, hsl.x) - 1.0) * -0.5;
  if (TexHue2LumEnabled != 0) d.z += 2.0 * lut(TexHue2Lum, hsl.x) - 1.0;
  if (TexLum2SatEnabled != 0) d.y += 2.0 * lut(TexLum2Sat, hsy.z) - 1.0;
  if (TexSat2SatEnabled != 0) d.y += 2.0 * lut(TexSat2Sat, saturate(hsy.y * (sqrt(2.0) + 1.0) / 2.0)) - 1.0;
  hsy.x = (hsy.x + d.x) * 360.0;
  if (hsy.x < 0.0) {
    hsy.x += 360.0;
  } else if (hsy.x > 360.0) {
    hsy.x -= 360.0;
  }
  if (d.y != 0.0) hsy.y = clamp(hsy.y + d.y * hsy.y, 0.0, 1.0);
  float w = smoothstep(0.0, 0.5, hsy.y);
  if (d.z < 0.0) {
    hsy.z = clamp(hsy.z + d.z * w, 0.0, 1.0);
    rgb = HSY2RGB(hsy);
  } else if (d.z > 0.0) {
    rgb = saturate(HSY2RGB(hsy) + d.z * w * hsy.z);
  } else {
    rgb = HSY2RGB(hsy);
  }
  return rgb;
}
)";

const char* const kColorWheel = R"(
uniform int iWheelEnabled = 1;
uniform sampler1D TexHighlights;
uniform sampler1D TexHalftone;
uniform sampler1D TexShadows;
uniform int iHighlightsEnabled = 0;
uniform int iHalftoneEnabled = 0;
uniform int iShadowsEnabled = 0;
uniform int iShiftEnabled = 0;
uniform float iHighlightsR = 0.0;
uniform float iHighlightsG = 0.0;
uniform float iHighlightsB = 0.0;
uniform float iHalftoneR = 0.0;
uniform float iHalftoneG = 0.0;
uniform float iHalftoneB = 0.0;
uniform float iShadowsR = 0.0;
uniform float iShadowsG = 0.0;
uniform float iShadowsB = 0.0;
uniform float iShiftR = 0.0;
uniform float iShiftG = 0.0;
uniform float iShiftB = 0.0;

vec3 color_wheel_filter(vec3 rgb) {
  if (iWheelEnabled == 0) return rgb;
  float y = RGB2YUV(rgb).x;
  vec3 delta = vec3(0.0);
  if (iHighlightsEnabled != 0) delta += vec3(iHighlightsR, iHighlightsG, iHighlightsB) * lut(TexHighlights, y) * rgb;
  if (iHalftoneEnabled != 0) delta += vec3(iHalftoneR, iHalftoneG, iHalftoneB) * lut(TexHalftone, y) * rgb;
  if (iShadowsEnabled != 0) {
    delta += clamp(vec3(iShadowsR, iShadowsG, iShadowsB) * lut(TexShadows, y) * rgb * 2.0, -1.0, 2.0);
  }
  if (iShiftEnabled != 0) delta += vec3(iShiftR, iShiftG, iShiftB) * rgb;
  return saturate(rgb + delta);
}
)";

const char* const kHSL = R"(
uniform int iHSLEnabled = 1;
uniform int HslColorCount = 0;
uniform int iHue[16];
uniform int iHueRange[16];
uniform int iHueLeft[16];
uniform int iHueRight[16];
uniform int iHueOffset[16];
uniform int iSat[16];
uniform int iSatRange[16];
uniform int iSatLeft[16];
uniform int iSatRight[16];
uniform int iSatOffset[16];
uniform int iLum[16];
uniform int iLumRange[16];
uniform int iLumLeft[16];
uniform int iLumRight[16];
uniform int iLumOffset[16];
uniform int iAlphaOffset[16];
uniform int bEnableTest = 0;
uniform int iTestHue = 0;
uniform int iTestHueRange = 0;
uniform int iTestHueLeft = 0;
uniform int iTestHueRight = 0;
uniform int iTestSat = 0;
uniform int iTestSatRange = 0;
uniform int iTestSatLeft = 0;
uniform int iTestSatRight = 0;
uniform int iTestLum = 0;
uniform int iTestLumRange = 0;
uniform int iTestLumLeft = 0;
uniform int iTestLumRight = 0;

// A fall-off width of 0 gives no fall-off.
float GetRatio(float v, float lo, float hi, float left, float right) {
  if (lo <= v && v <= hi) return 1.0;
  if (lo - left < v && v < lo) return 1.0 - (lo - v) / left;
  if (hi < v && v < hi + right) return 1.0 - (v - hi) / right;
  return 0.0;
}

// The carry lets a range across 0 or 360 degrees match from either side.
float CheckRatio(float v, int centre, int range, int left, int right, float carry) {
  float lo = float(centre) - float(range) / 2.0;
  float hi = float(centre) + float(range) / 2.0;
  float r = GetRatio(v, lo, hi, float(left), float(right));
  if (r > 0.0) return r;
  r = GetRatio(v + carry, lo, hi, float(left), float(right));
  if (r > 0.0) return r;
  r = GetRatio(v - carry, lo, hi, float(left), float(right));
  if (r > 0.0) return r;
  return 0.0;
}

vec4 hsl_filter(vec4 color) {
  if (iHSLEnabled == 0) return color;
  if (HslColorCount < 1 && bEnableTest == 0) return color;
  vec3 hsl = RGB2HSL(color.rgb);
  float h = hsl.x;
  float s = hsl.y;
  float l = hsl.z;
  if (bEnableTest != 0) {
    float r = CheckRatio(h, iTestHue, iTestHueRange, iTestHueLeft, iTestHueRight, 360.0) *
              CheckRatio(100.0 * s, iTestSat, iTestSatRange, iTestSatLeft, iTestSatRight, 100.0) *
              CheckRatio(100.0 * l, iTestLum, iTestLumRange, iTestLumLeft, iTestLumRight, 100.0);
    color.rgb = mix(color.rgb, vec3(0.5), 1.0 - clamp(r, 0.0, 1.0));
    return color;
  }
  vec4 delta = vec4(0.0);
  int count = min(HslColorCount, 16);
  for (int i = 0; i < count; ++i) {
    float r = CheckRatio(h, iHue[i], iHueRange[i], iHueLeft[i], iHueRight[i], 360.0) *
              CheckRatio(100.0 * s, iSat[i], iSatRange[i], iSatLeft[i], iSatRight[i], 100.0) *
              CheckRatio(100.0 * l, iLum[i], iLumRange[i], iLumLeft[i], iLumRight[i], 100.0);
    delta += vec4(float(iHueOffset[i]), float(iSatOffset[i]), float(iLumOffset[i]), float(iAlphaOffset[i])) * r;
  }
  h += delta.x;
  if (h > 360.0) h -= 360.0;
  if (h < 0.0) h += 360.0;
  float ds = clamp(delta.y / 100.0, -1.0, 1.0);
  if (ds < 0.0) s = s * (1.0 + ds);
  if (ds > 0.0) s = s * (1.0 + ds / 2.0);
  s = clamp(s, 0.0, 1.0);
  float dl = clamp(delta.z / 100.0, -1.0, 1.0);
  float w = l < 0.5 ? 2.0 * s * l : s;
  if (dl < 0.0) l = l + w * (1.0 - l) * dl;
  if (dl > 0.0) l = l + w * (1.15 - l) * (1.0 - ds) * dl;
  l = clamp(l, 0.0, 1.0);
  color.rgb = HSL2RGB(vec3(h, s, l));
  color.a = clamp(color.a - delta.w / 100.0, 0.0, 1.0);
  return color;
}

void main() {
  vec4 color = texture(TexSrc, texuv);
  if (IsHDR) color.rgb = scRGBToBt2020(color.rgb);
  color.rgb = rgb_curve_filter(color.rgb);
  color.rgb = hsy_curve_filter(color.rgb);
  color.rgb = color_wheel_filter(color.rgb);
  color = hsl_filter(color);
  if (IsHDR) color.rgb = Bt2020ToscRGB(color.rgb);
  out_color = color;
}
)";

}  // namespace

const char* ColorEditorTempSource() {
  static const std::string source = ComposeHDRFragmentSource(kHeader, (std::string(kColorSpace) + kTemp).c_str());
  return source.c_str();
}

const char* ColorEditorLightsSource() {
  static const std::string source = ComposeHDRFragmentSource(kHeader, (std::string(kColorSpace) + kLights).c_str());
  return source.c_str();
}

const char* ColorEditorAdvancedSource() {
  static const std::string source = ComposeHDRFragmentSource(
      kHeader, (std::string(kColorSpace) + kRGBCurve + kHSYCurve + kColorWheel + kHSL).c_str());
  return source.c_str();
}
