/*
 * Joins text pieces into eight fragment shaders and hands them out by filter index. The pieces
 * depend on each other by name: the header declares the uniforms and texel readers, a weight piece
 * defines W, a sampling piece defines Num and GetColor, and the shared main calls those two. GLSL
 * needs functions declared before use, so the joining order matters. The first request for any
 * source builds all eight.
 */
#include "OpenGL/GLPainter/GLShaderSources.h"

namespace {

// This piece must stay first, with no line before #version. TextureColor goes through the
// texture's filter, while TextureColor2 takes texel units and fetches one texel unfiltered.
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
  if (iSmoothBorder != 0 && (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))) return vec4(0.0);
  return texture(TexSrc, uv);
}
vec4 TextureColor2(vec2 p) {
  ivec2 t = ivec2(int(p.x), int(p.y));
  if (iSmoothBorder != 0 && (p.x < 0.0 || p.y < 0.0 || p.x > iTexRes.x || p.y > iTexRes.y)) return vec4(0.0);
  // Taps beside the picture repeat its edge texel instead of reading undefined texels.
  return texelFetch(TexSrc, clamp(t, ivec2(0), ivec2(iTexRes) - 1), 0);
}
)";

const char* const kScaleNearest = R"(
float Num() { return 1.0; }
vec4 GetColor(vec2 uv) { return TextureColor2(uv * iTexRes); }
)";

// At iRatio 0.25, Num is int(5 / 2) = 2, so 25 taps are averaged. At 1/32 it is 16; the cap keeps
// 21 by 21 taps and widens the step to 1.6 texels, so the same area is covered.
const char* const kScaleBox = R"(
float Num() { return float(int(max(2.0, floor(1.0 / iRatio) + 1.0) / 2.0)); }
vec4 GetColor(vec2 uv) {
  int num = int(Num());
  vec2 stepSize = 1.0 / iTexRes;
  if (num > 10) {
    stepSize *= float(num) / 10.0;
    num = 10;
  }
  vec4 sum = vec4(0.0);
  for (int i = -num; i <= num; ++i)
    for (int j = -num; j <= num; ++j) sum += TextureColor(uv + vec2(i, j) * stepSize);
  return sum / float((2 * num + 1) * (2 * num + 1));
}
)";

// Texel centres lie at whole texel coordinates plus one half: taps are taken around
// uv * size - 0.5 so that the picture keeps its place.
const char* const kScaleBilinear = R"(
float Num() { return 1.0; }
vec4 GetColor(vec2 uv) {
  vec2 p = uv * iTexRes - 0.5;
  vec2 f = floor(p);
  vec2 t = fract(p);
  vec4 bottom = mix(TextureColor2(f + vec2(0.5, 0.5)), TextureColor2(f + vec2(1.5, 0.5)), t.x);
  vec4 top = mix(TextureColor2(f + vec2(0.5, 1.5)), TextureColor2(f + vec2(1.5, 1.5)), t.x);
  return mix(bottom, top, t.y);
}
)";

// Falls from 1 at x = 0 to 0.5 at 1 and 0 at 2. There is no cut-off, so it relies on the bicubic
// loop keeping x within -2..2.
const char* const kWeightTriangular = R"(
float W(float x) {
  float f = x / 2.0;
  return f < 0.0 ? f + 1.0 : 1.0 - f;
}
)";

const char* const kWeightBell = R"(
float W(float x) {
  float f = x * 0.75;
  if (f > -1.5 && f < -0.5) return 0.5 * pow(f + 1.5, 2.0);
  if (f > -0.5 && f < 0.5) return 0.75 - f * f;
  if (f > 0.5 && f < 1.5) return 0.5 * pow(f - 1.5, 2.0);
  return 0.0;
}
)";

// Gives 2/3 at 0 and 1/6 at 1, so neighbours count even on a texel's centre and the picture is
// softened.
const char* const kWeightBSpline = R"(
float W(float x) {
  float f = abs(x);
  if (f <= 1.0) return 2.0 / 3.0 + 0.5 * f * f * f - f * f;
  if (f <= 2.0) return pow(2.0 - f, 3.0) / 6.0;
  return 0.0;
}
)";

// Gives 1 at 0 and 0 at 1, so a sample on a texel's centre keeps that texel's colour.
const char* const kWeightCatmullRom = R"(
float W(float x) {
  const float B = 0.0, C = 0.5;
  float f = abs(x);
  if (f < 1.0) return ((12.0 - 9.0 * B - 6.0 * C) * f * f * f + (-18.0 + 12.0 * B + 6.0 * C) * f * f + (6.0 - 2.0 * B)) / 6.0;
  if (f < 2.0)
    return ((-B - 6.0 * C) * f * f * f + (6.0 * B + 30.0 * C) * f * f + (-12.0 * B - 48.0 * C) * f + 8.0 * B + 24.0 * C) / 6.0;
  return 0.0;
}
)";

// Dividing by the weights keeps brightness: the triangular ones add up to 2 per axis, 4 in all.
const char* const kScaleBicubic = R"(
float Num() { return 2.0; }
vec4 GetColor(vec2 uv) {
  vec2 p = uv * iTexRes - 0.5;
  vec2 f = floor(p);
  vec2 t = fract(p);
  vec4 sum = vec4(0.0);
  float weights = 0.0;
  for (int m = -1; m <= 2; ++m) {
    for (int n = -1; n <= 2; ++n) {
      float w = W(float(m) - t.x) * W(-(float(n) - t.y));
      sum += w * TextureColor2(f + vec2(float(m) + 0.5, float(n) + 0.5));
      weights += w;
    }
  }
  return sum / weights;
}
)";

// With a smooth border, uv is held Num() texels inside the picture, and the distance it was moved,
// in output pixels, fades alpha to 0 over 3 pixels; 1.5 pixels leaves half.
const char* const kScaleMain = R"(
void main() {
  vec2 uv = texuv;
  float a = 1.0;
  if (iUseMatrix != 0) {
    uv = (iMatrix * vec4(2.0 * uv - 1.0, -1.0, 1.0)).xy;
    uv = (uv + 1.0) / 2.0;
    if (iSmoothBorder != 0) {
      vec2 stepSize = Num() / iTexRes;
      vec2 clamped = clamp(uv, stepSize, 1.0 - stepSize);
      vec2 d = abs(uv - clamped) * iSize * iResolution;
      uv = clamped;
      float l = sqrt(d.x * d.x + d.y * d.y);
      if (l > 0.0) a = 1.0 - smoothstep(0.0, 3.0, l);
    }
  }
  vec2 realUV = iTexRes * uv;
  // Texels cover [0, iTexRes): a wider test repeats an edge texel beside the block.
  if (iSmoothBorder == 0 && (realUV.x < 0.0 || realUV.x >= iTexRes.x || realUV.y < 0.0 || realUV.y >= iTexRes.y)) {
    fragColor = vec4(0.0);
    return;
  }
  vec4 c = GetColor(uv);
  fragColor = vec4(c.rgb, c.a * a * iExtraAlpha);
}
)";

struct ScaleKernel {
  const char* name;
  const char* fragmentKey;
  const char* weights;  // null for the non-bicubic pieces
  const char* sampler;
};

// The position is the filter index that ChooseScaleFilter returns, so reordering entries changes
// which kernel is drawn.
const ScaleKernel kKernels[8] = {
    {"Scale_Nearest", "fsrc_scale_Nearest", nullptr, kScaleNearest},
    {"Scale_Linear", "fsrc_scale_Linear", nullptr, kScaleNearest},
    {"Scale_LinearEx", "fsrc_scale_LinearEx", nullptr, kScaleBox},
    {"Scale_BiLinear", "fsrc_scale_BiLinear", nullptr, kScaleBilinear},
    {"Scale_BiCubic_Triangular", "fsrc_scale_BiCubic_Triangular", kWeightTriangular, kScaleBicubic},
    {"Scale_BiCubic_Bell", "fsrc_scale_BiCubic_Bell", kWeightBell, kScaleBicubic},
    {"Scale_BiCubic_BSpline", "fsrc_scale_BiCubic_BSpline", kWeightBSpline, kScaleBicubic},
    {"Scale_BiCubic_CatMullRom", "fsrc_scale_BiCubic_CatMullRom", kWeightCatmullRom, kScaleBicubic},
};

// index is not checked here and must come through ValidIndex. The array is never freed, so
// returned references stay valid.
const std::string& ScaleSource(int index) {
  static const std::string* sources = [] {
    auto* built = new std::string[8];
    for (int i = 0; i < 8; ++i) {
      built[i] = std::string(kScaleHeader) + (kKernels[i].weights ? kKernels[i].weights : "") + kKernels[i].sampler +
                 kScaleMain;
    }
    return built;
  }();
  return sources[index];
}

int ValidIndex(int filterIndex) { return filterIndex >= 0 && filterIndex < kScaleFilterCount ? filterIndex : 1; }

}  // namespace

const char* ScaleProgramName(int filterIndex) { return kKernels[ValidIndex(filterIndex)].name; }

const char* ScaleShaderKey(int filterIndex) { return kKernels[ValidIndex(filterIndex)].fragmentKey; }

const std::string& ScaleShaderSource(int filterIndex) { return ScaleSource(ValidIndex(filterIndex)); }
