#include "OpenGL/GLPainter/GLShaderSources.h"

#include <array>

namespace {

// Uniforms and texture fetches shared by every scale program. TexSrc is sampled with the
// painter's nearest filtering; the pieces do their own filtering on texel fetches.
const char* const kScaleHeader = R"(#version 330
in vec2 texuv;
out vec4 fragColor;
uniform sampler2D TexSrc;
uniform vec2 iTexRes;
uniform float iRatio = 1.0;
uniform int iUseMatrix = 0;
uniform mat4 iMatrix;
uniform int iSmoothBorder = 0;
uniform vec2 iSize;
uniform vec2 iResolution;
uniform float iExtraAlpha = 1.0;

vec4 TextureColor(vec2 uv) {
  if (iSmoothBorder != 0 && (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)) return vec4(0.0);
  return texture(TexSrc, uv);
}

vec4 TextureColor2(vec2 p) {
  if (iSmoothBorder != 0 && (p.x < 0.0 || p.x > iTexRes.x || p.y < 0.0 || p.y > iTexRes.y)) return vec4(0.0);
  return texelFetch(TexSrc, ivec2(int(p.x), int(p.y)), 0);
}
)";

// The texel that contains the sample point.
const char* const kNearestSampler = R"(
#define num 1
vec4 GetColor(vec2 uv) {
  return TextureColor2(uv * iTexRes);
}
)";

// Box average over the texels a target pixel covers when shrinking; at most 21 x 21 taps.
const char* const kAreaSampler = R"(
#define num int(max(2.0, floor(1.0 / iRatio) + 1.0) / 2.0)
vec4 GetColor(vec2 uv) {
  int n = num;
  vec2 stepUV = 1.0 / iTexRes;
  if (n > 10) {
    stepUV *= float(n) / 10.0;
    n = 10;
  }
  vec4 sum = vec4(0.0);
  for (int i = -n; i <= n; ++i) {
    for (int j = -n; j <= n; ++j) sum += TextureColor(uv + vec2(float(i), float(j)) * stepUV);
  }
  return sum / float((2 * n + 1) * (2 * n + 1));
}
)";

const char* const kBilinearSampler = R"(
#define num 1
vec4 GetColor(vec2 uv) {
  vec2 p = uv * iTexRes;
  vec2 base = floor(p);
  vec2 f = fract(p);
  vec4 bottom = mix(TextureColor2(base), TextureColor2(base + vec2(1.0, 0.0)), f.x);
  vec4 top = mix(TextureColor2(base + vec2(0.0, 1.0)), TextureColor2(base + vec2(1.0, 1.0)), f.x);
  return mix(bottom, top, f.y);
}
)";

const char* const kTriangularWeight = R"(
float W(float x) {
  float f = x / 2.0;
  return f < 0.0 ? f + 1.0 : 1.0 - f;
}
)";

const char* const kBellWeight = R"(
float W(float x) {
  float f = 0.75 * x;
  if (f > -1.5 && f < -0.5) return 0.5 * (f + 1.5) * (f + 1.5);
  if (f > -0.5 && f < 0.5) return 0.75 - f * f;
  if (f > 0.5 && f < 1.5) return 0.5 * (f - 1.5) * (f - 1.5);
  return 0.0;
}
)";

const char* const kBSplineWeight = R"(
float W(float x) {
  float f = abs(x);
  if (f <= 1.0) return 2.0 / 3.0 + 0.5 * f * f * f - f * f;
  if (f <= 2.0) return (2.0 - f) * (2.0 - f) * (2.0 - f) / 6.0;
  return 0.0;
}
)";

// Mitchell-Netravali with B = 0, C = 0.5.
const char* const kCatmullRomWeight = R"(
float W(float x) {
  const float B = 0.0;
  const float C = 0.5;
  float f = abs(x);
  if (f < 1.0) return ((12.0 - 9.0 * B - 6.0 * C) * f * f * f + (-18.0 + 12.0 * B + 6.0 * C) * f * f + (6.0 - 2.0 * B)) / 6.0;
  if (f < 2.0) return ((-B - 6.0 * C) * f * f * f + (6.0 * B + 30.0 * C) * f * f + (-12.0 * B - 48.0 * C) * f + 8.0 * B + 24.0 * C) / 6.0;
  return 0.0;
}
)";

// 4 x 4 taps weighted by W, normalised by the sum of the weights.
const char* const kBicubicSampler = R"(
#define num 2
vec4 GetColor(vec2 uv) {
  vec2 p = uv * iTexRes;
  vec2 base = floor(p);
  vec2 f = fract(p);
  vec4 sum = vec4(0.0);
  float weights = 0.0;
  for (int m = -1; m <= 2; ++m) {
    for (int n = -1; n <= 2; ++n) {
      float w = W(float(m) - f.x) * W(-(float(n) - f.y));
      sum += w * TextureColor2(base + vec2(float(m), float(n)));
      weights += w;
    }
  }
  return sum / weights;
}
)";

// Maps the target pixel back into the block's texture (the quad lies on the near plane, so no
// division by w), softens rotated edges over 3 canvas pixels, and drops what lies outside.
const char* const kScaleMain = R"(
void main() {
  vec2 uv = texuv;
  float a = 1.0;
  if (iUseMatrix != 0) {
    uv = (iMatrix * vec4(2.0 * uv - 1.0, -1.0, 1.0)).xy;
    uv = (uv + 1.0) / 2.0;
  }
  if (iSmoothBorder != 0) {
    vec2 stepUV = float(num) / iTexRes;
    vec2 clamped = clamp(uv, stepUV, vec2(1.0) - stepUV);
    float x = abs(uv.x - clamped.x) * iSize.x * iResolution.x;
    float y = abs(uv.y - clamped.y) * iSize.y * iResolution.y;
    uv = clamped;
    float l = sqrt(x * x + y * y);
    if (l > 0.0) a = 1.0 - smoothstep(0.0, 3.0, l);
  }
  vec2 realUV = iTexRes * uv;
  if (iSmoothBorder == 0 && (realUV.x <= -1.0 || realUV.x > iTexRes.x || realUV.y <= -1.0 || realUV.y > iTexRes.y)) {
    fragColor = vec4(0.0);
    return;
  }
  vec4 color = GetColor(uv);
  color.a *= a * iExtraAlpha;
  fragColor = color;
}
)";

struct ScaleEntry {
  const char* name;
  const char* key;
};

const ScaleEntry kScaleEntries[kScaleFilterCount] = {
    {"Scale_Nearest", "fsrc_scale_Nearest"},
    {"Scale_Linear", "fsrc_scale_Linear"},
    {"Scale_LinearEx", "fsrc_scale_LinearEx"},
    {"Scale_BiLinear", "fsrc_scale_BiLinear"},
    {"Scale_BiCubic_Triangular", "fsrc_scale_BiCubic_Triangular"},
    {"Scale_BiCubic_Bell", "fsrc_scale_BiCubic_Bell"},
    {"Scale_BiCubic_BSpline", "fsrc_scale_BiCubic_BSpline"},
    {"Scale_BiCubic_CatMullRom", "fsrc_scale_BiCubic_CatMullRom"},
};

int ValidIndex(int filterIndex) { return filterIndex >= 0 && filterIndex < kScaleFilterCount ? filterIndex : 1; }

std::string Assemble(int index) {
  const std::string header = kScaleHeader;
  switch (index) {
    case 0:
    case 1:
      return header + kNearestSampler + kScaleMain;
    case 2:
      return header + kAreaSampler + kScaleMain;
    case 3:
      return header + kBilinearSampler + kScaleMain;
    case 4:
      return header + kTriangularWeight + kBicubicSampler + kScaleMain;
    case 5:
      return header + kBellWeight + kBicubicSampler + kScaleMain;
    case 6:
      return header + kBSplineWeight + kBicubicSampler + kScaleMain;
    default:
      return header + kCatmullRomWeight + kBicubicSampler + kScaleMain;
  }
}

}  // namespace

const char* ScaleProgramName(int filterIndex) { return kScaleEntries[ValidIndex(filterIndex)].name; }

const char* ScaleShaderKey(int filterIndex) { return kScaleEntries[ValidIndex(filterIndex)].key; }

const std::string& ScaleShaderSource(int filterIndex) {
  static const std::array<std::string, kScaleFilterCount> sources = [] {
    std::array<std::string, kScaleFilterCount> all;
    for (int i = 0; i < kScaleFilterCount; ++i) all[static_cast<size_t>(i)] = Assemble(i);
    return all;
  }();
  return sources[static_cast<size_t>(ValidIndex(filterIndex))];
}
