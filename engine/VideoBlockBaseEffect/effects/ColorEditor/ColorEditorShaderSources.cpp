/*
 * Builds the GLSL text of two fragment programs by joining string constants, with #define lines
 * choosing what the preprocessor keeps. ColorEditorProgramSource turns feature bits into names
 * that kBody tests, and passes the helpers and kBody through ComposeHDRFragmentSource.
 * ColorEditorLookupSource joins its smaller program itself and takes the blend function from
 * GLPainter. Both share kHeader and the SDR light helpers. Order matters throughout: the version
 * line comes first, a define must precede the text testing it, and a GLSL function must be
 * declared before its first call.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorShaderSources.h"

#include <iterator>
#include <string>

#include "OpenGL/GLPainter/GLPainter.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"

namespace {

// Both bodies read TexSrc at texuv and write out_color, so these declarations stand once here. The
// name and type of texuv must match the vertex program's output for the two to link.
const char* const kHeader = R"(uniform sampler2D TexSrc;
in vec2 texuv;
out vec4 out_color;

)";

// Bin maps 0.5 to entry 128, and 1.0 to 256, clamped to 255. In RGB2HSL a grey has d equal to 0
// and keeps hue and saturation 0, which avoids dividing by zero; (1, 0.5, 0) gives hue 30,
// saturation 1, lightness 0.5. RGB2HSY turns the chroma angle back by 90 degrees and HSY2RGB adds
// the 90 again, so the two must change together. An exactly neutral chroma therefore gets hue 270
// with saturation 0. RGB2YUV and YUV2RGB hide the BT.709 or BT.2020 choice from the filters in
// kBody.
const char* const kColorSpace = R"(
const float PI = 3.1415926;

vec3 saturate(vec3 c) { return clamp(c, 0.0, 1.0); }
float saturate(float v) { return clamp(v, 0.0, 1.0); }

// The entry of a 256-entry table that a nearest, clamp-to-edge lookup at x reads.
int Bin(float x) { return clamp(int(floor(256.0 * x)), 0, 255); }
ivec3 Bin(vec3 x) { return clamp(ivec3(floor(256.0 * x)), 0, 255); }
float lut(sampler1D table, float x) { return texelFetch(table, Bin(x), 0).r; }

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

#ifdef HDR
vec3 RGB2YUV(vec3 rgb) { return RGB2YUV2020(scRGBToBt2020(rgb)); }
vec3 YUV2RGB(vec3 yuv) { return Bt2020ToscRGB(YUV2RGB2020(yuv)); }
#else
vec3 RGB2YUV(vec3 rgb) { return RGB2YUV709(rgb); }
vec3 YUV2RGB(vec3 yuv) { return YUV2RGB709(yuv); }
#endif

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

// The SDR picture on the half-float canvas is BT.709 display light, the canvas's BT.1886 decoding
// of the signal (white at 1.0). The grade sees the signal inside the cube, as the 8-bit canvas
// gives it; the part beyond (super-whites, colours outside the cube) passes around the grade and
// is added back, so the light above white reaches the SDR-to-HDR stage.
const char* const kSdrLight = R"(
vec3 SdrLightToSignal(vec3 c) { return sign(c) * pow(abs(c), vec3(1.0 / 2.4)); }
vec3 SdrSignalToLight(vec3 c) { return sign(c) * pow(abs(c), vec3(2.4)); }
)";

// Each light table's change is strength times (entry minus input), summed: with one table at
// strength 0.5, input 0.6 and entry 0.8, the sum 0.4 less 0.3 lifts the result to 0.7. CheckRatio
// handles hue wrap: for the band 350 to 370, hue 5 lies below the middle less 180, so it is tested
// as 365 and matches fully. hsl_filter matches every entry against the incoming colour and adds
// the offsets, so overlapping entries accumulate and their order does not matter. A saturation
// offset of -50 halves saturation, while +50 multiplies it by 1.25.
const char* const kBody = R"(
#ifdef TEMPERATURE
// The temperature table picked by the sign (r, g, b: the channels' tables) and its strength.
uniform sampler1D TempTable;
uniform float TempStrength;
#endif
#ifdef TINT
uniform sampler1D TintTable;
uniform float TintStrength;
#endif
#ifdef LIGHT_TABLES
// The sum of the five light tables, each times its strength; LightStrength: the strengths' sum.
uniform sampler1D LightTable;
uniform float LightStrength;
#endif
#ifdef CONTRAST
uniform float ContrastSlope;
#endif
#ifdef SATURATION
uniform float SaturationGain;
#endif
#ifdef MASTER_CURVE
uniform sampler1D TexW;
#endif
#ifdef CHANNEL_CURVES
uniform sampler1D ChannelCurves;
uniform bvec3 ChannelCurveOn;
#endif
#ifdef HUE_CURVES
// Per HSL hue: the saturation, hue and luma changes of the hue-driven curves (0 when off).
uniform sampler1D HueCurves;
#endif
#if defined(LUM_SAT_CURVE) || defined(SAT_SAT_CURVE)
// r: the saturation change by luma; g: by saturation.
uniform sampler1D SatCurves;
#endif
#ifdef WHEEL
// r, g, b: the highlights, halftone and shadows weights by luma.
uniform sampler1D WheelWeights;
uniform vec3 WheelHighlights;
uniform vec3 WheelHalftone;
uniform vec3 WheelShadows;
uniform vec3 WheelShift;
#endif
#if defined(HSL) || defined(HSL_TEST)
// An entry's band per axis (see GetRatio), and per axis where a value is nearer the band shifted
// by a full turn (the band's middle with its fall-offs, less or plus half a turn).
uniform vec4 HueBand[16];
uniform vec4 SatBand[16];
uniform vec4 LumBand[16];
uniform vec3 HslWrapBelow[16];
uniform vec3 HslWrapAbove[16];
// Hue, saturation, luma and alpha offsets.
uniform vec4 HslOffset[16];
#endif

// Between the groups the picture stays in range, as it would in an 8-bit frame.
vec3 Settle(vec3 rgb) {
#ifdef HDR
  return rgb;
#else
  return saturate(rgb);
#endif
}

#if defined(TEMPERATURE) || defined(TINT)
vec3 temp_filter(vec3 rgb) {
  vec3 src = rgb;
#ifdef TEMPERATURE
  ivec3 i = Bin(rgb);
  rgb += (vec3(texelFetch(TempTable, i.r, 0).r, texelFetch(TempTable, i.g, 0).g, texelFetch(TempTable, i.b, 0).b) -
          src) * TempStrength;
#endif
  rgb = saturate(rgb);
#ifdef TINT
  // The tint tables read the temperature result; the change is measured from the source.
  ivec3 j = Bin(rgb);
  rgb += (vec3(texelFetch(TintTable, j.r, 0).r, texelFetch(TintTable, j.g, 0).g, texelFetch(TintTable, j.b, 0).b) -
          src) * TintStrength;
#endif
  return saturate(rgb);
}
#endif

#if defined(LIGHT_TABLES) || defined(CONTRAST) || defined(SATURATION)
vec3 lights_filter(vec3 rgb) {
#ifdef LIGHT_TABLES
  ivec3 i = Bin(rgb);
  vec3 sum = vec3(texelFetch(LightTable, i.r, 0).r, texelFetch(LightTable, i.g, 0).r, texelFetch(LightTable, i.b, 0).r);
  rgb = saturate(rgb + (sum - rgb * LightStrength));
#else
  rgb = saturate(rgb);
#endif
#ifdef CONTRAST
  rgb = (rgb - 0.5) * ContrastSlope + 0.5;
#endif
#ifdef SATURATION
  vec3 hsy = RGB2HSY(rgb);
  hsy.y = clamp(hsy.y + hsy.y * SaturationGain, 0.0, 1.0);
  rgb = HSY2RGB(hsy);
#endif
  return rgb;
}
#endif

#if defined(MASTER_CURVE) || defined(CHANNEL_CURVES)
vec3 rgb_curve_filter(vec3 rgb) {
  vec3 src = rgb;
#ifdef MASTER_CURVE
  vec3 yuv = RGB2YUV(src);
  yuv.x = lut(TexW, yuv.x);
  src = YUV2RGB(yuv);
  rgb = src;
#endif
#ifdef CHANNEL_CURVES
  // The channel curves act on the master curve's result.
  ivec3 i = Bin(src);
  vec3 curved = vec3(texelFetch(ChannelCurves, i.r, 0).r, texelFetch(ChannelCurves, i.g, 0).g,
                     texelFetch(ChannelCurves, i.b, 0).b);
  rgb = mix(rgb, curved, ChannelCurveOn);
#endif
  return rgb;
}
#endif

#if defined(HUE_CURVES) || defined(LUM_SAT_CURVE) || defined(SAT_SAT_CURVE)
vec3 hsy_curve_filter(vec3 rgb) {
  vec3 hsy = RGB2HSY(rgb);
  hsy.x /= 360.0;
  vec3 d = vec3(0.0);
#ifdef HUE_CURVES
  // The hue-driven curves read the HSL hue; the shift applies to the HSY hue.
  vec3 byHue = texelFetch(HueCurves, Bin(RGB2HSL(rgb).x / 360.0), 0).rgb;
  d = vec3(byHue.g, byHue.r, byHue.b);
#endif
#ifdef LUM_SAT_CURVE
  d.y += texelFetch(SatCurves, Bin(hsy.z), 0).r;
#endif
#ifdef SAT_SAT_CURVE
  d.y += texelFetch(SatCurves, Bin(saturate(hsy.y * (sqrt(2.0) + 1.0) / 2.0)), 0).g;
#endif
  hsy.x = (hsy.x + d.x) * 360.0;
  if (hsy.x < 0.0) {
    hsy.x += 360.0;
  } else if (hsy.x > 360.0) {
    hsy.x -= 360.0;
  }
  if (d.y != 0.0) hsy.y = clamp(hsy.y + d.y * hsy.y, 0.0, 1.0);
  float w = smoothstep(0.0, 0.5, hsy.y);
  // A darker luma moves the luma; a brighter one lifts the colour after the way back.
  float y = hsy.z;
  if (d.z < 0.0) hsy.z = clamp(hsy.z + d.z * w, 0.0, 1.0);
  rgb = HSY2RGB(hsy);
  if (d.z > 0.0) rgb = saturate(rgb + d.z * w * y);
  return rgb;
}
#endif

#ifdef WHEEL
vec3 color_wheel_filter(vec3 rgb) {
  vec3 weight = texelFetch(WheelWeights, Bin(RGB2YUV(rgb).x), 0).rgb;
  vec3 delta = WheelHighlights * weight.r * rgb;
  delta += WheelHalftone * weight.g * rgb;
  delta += clamp(WheelShadows * weight.b * rgb * 2.0, -1.0, 2.0);
  delta += WheelShift * rgb;
  return saturate(rgb + delta);
}
#endif

#if defined(HSL) || defined(HSL_TEST)
// band: low and high ends, reciprocal left and right fall-off widths (1e30 for no fall-off).
float GetRatio(float v, vec4 band) {
  float below = band.x - v;
  float above = v - band.y;
  float l = max(1.0 - below * band.z, 0.0);
  float r = max(1.0 - above * band.w, 0.0);
  return below > 0.0 ? (l > 0.0 || above <= 0.0 ? l : r) : (above > 0.0 ? r : 1.0);
}

// The carry lets a range across 0 or 360 degrees (0 or 100 percent) match from either side:
// the first of v, v + carry and v - carry that matches counts.
#ifdef HSL_WIDE
float CheckRatio(float v, vec4 band, float wrapBelow, float wrapAbove, float carry) {
  float r = GetRatio(v, band);
  float up = GetRatio(v + carry, band);
  float down = GetRatio(v - carry, band);
  return r > 0.0 ? r : (up > 0.0 ? up : down);
}
#else
// No band is wider than the carry, nor of a negative size: only the candidate nearest the
// band's middle can match (v + carry below wrapBelow, v - carry above wrapAbove), and inside a
// band of a positive size the two sides' ratios never both fall below 1.
float CheckRatio(float v, vec4 band, float wrapBelow, float wrapAbove, float carry) {
  v += v < wrapBelow ? carry : (v > wrapAbove ? -carry : 0.0);
  return clamp(min(1.0 - (band.x - v) * band.z, 1.0 - (v - band.y) * band.w), 0.0, 1.0);
}
#endif

float Match(int i, vec3 hsl) {
  return CheckRatio(hsl.x, HueBand[i], HslWrapBelow[i].x, HslWrapAbove[i].x, 360.0) *
         CheckRatio(100.0 * hsl.y, SatBand[i], HslWrapBelow[i].y, HslWrapAbove[i].y, 100.0) *
         CheckRatio(100.0 * hsl.z, LumBand[i], HslWrapBelow[i].z, HslWrapAbove[i].z, 100.0);
}

vec4 hsl_filter(vec4 color) {
  vec3 hsl = RGB2HSL(color.rgb);
#ifdef HSL_TEST
  // Entry 0 is the qualifier: matching pixels show, the rest turn grey.
  color.rgb = mix(color.rgb, vec3(0.5), 1.0 - clamp(Match(0, hsl), 0.0, 1.0));
  return color;
#else
  float h = hsl.x;
  float s = hsl.y;
  float l = hsl.z;
  vec4 delta = vec4(0.0);
  for (int i = 0; i < HSL_COUNT; ++i) delta += HslOffset[i] * Match(i, hsl);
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
#endif
}
#endif

void main() {
  vec4 color = texture(TexSrc, texuv);
#ifdef HDR
  color.rgb = scRGBToBt2020(color.rgb);
#endif
#ifdef SDR_LIGHT
  vec3 signal = SdrLightToSignal(color.rgb);
  color.rgb = clamp(signal, 0.0, 1.0);
  vec3 beyond = signal - color.rgb;
#endif
#if defined(TEMPERATURE) || defined(TINT)
  color.rgb = temp_filter(color.rgb);
#endif
#if defined(LIGHT_TABLES) || defined(CONTRAST) || defined(SATURATION)
  color.rgb = Settle(lights_filter(color.rgb));
#endif
#if defined(MASTER_CURVE) || defined(CHANNEL_CURVES)
  color.rgb = Settle(rgb_curve_filter(color.rgb));
#endif
#if defined(HUE_CURVES) || defined(LUM_SAT_CURVE) || defined(SAT_SAT_CURVE)
  color.rgb = Settle(hsy_curve_filter(color.rgb));
#endif
#ifdef WHEEL
  color.rgb = color_wheel_filter(color.rgb);
#endif
#if defined(HSL) || defined(HSL_TEST)
  color = hsl_filter(color);
#endif
#ifdef HDR
  color.rgb = Bt2020ToscRGB(color.rgb);
#endif
#ifdef SDR_LIGHT
  color.rgb = SdrSignalToLight(color.rgb + beyond);
#endif
  out_color = color;
}
)";

// The position in this array is the bit number in ColorEditorFeature: SATURATION at index 5
// belongs to 1u << 5. The spelling must also match the #ifdef tests in the shader strings. A
// swapped or misspelt name still builds here, but compiles in the wrong steps or leaves a step
// out.
const char* const kFeatureNames[] = {"HDR",           "TEMPERATURE", "TINT",       "LIGHT_TABLES",  "CONTRAST",
                                     "SATURATION",    "MASTER_CURVE", "CHANNEL_CURVES", "HUE_CURVES",
                                     "LUM_SAT_CURVE", "SAT_SAT_CURVE", "WHEEL",     "HSL",           "HSL_TEST",
                                     "HSL_WIDE",      "SDR_LIGHT"};
// Catches a name added or dropped without a matching change of the count, which also bounds the
// loop over the bits. It does not check the order.
static_assert(std::size(kFeatureNames) == kColorEditorFeatureCount);

// The table index rounds to the nearest 8-bit level: 0.5 becomes 128 and 1.0 becomes 255.
// texelFetch does no clamping of its own, so the colour has to be within 0 to 1; under SDR_LIGHT
// the clamp before it ensures that. The second argument of BlendLayers is the layer on top, hence
// the swap for BLEND_UPPER. The part beyond the cube is added after table and blend, so a signal
// of 1.2 is looked up as 1.0 and gets its 0.2 back before the return to light.
const char* const kLookupBody = R"(
#ifdef TABLE
uniform sampler3D Table;
#endif
#ifdef BLEND_COLOR
uniform vec4 BlendColour;
#endif

void main() {
  vec4 color = texture(TexSrc, texuv);
#ifdef SDR_LIGHT
  vec3 signal = SdrLightToSignal(color.rgb);
  color.rgb = clamp(signal, 0.0, 1.0);
  vec3 beyond = signal - color.rgb;
#endif
#ifdef TABLE
  color.rgb = texelFetch(Table, ivec3(color.rgb * 255.0 + 0.5), 0).rgb;
#endif
#ifdef BLEND_COLOR
#ifdef BLEND_UPPER
  color = BlendLayers(color, BlendColour);
#else
  color = BlendLayers(BlendColour, color);
#endif
#endif
#ifdef SDR_LIGHT
  color.rgb = SdrSignalToLight(color.rgb + beyond);
#endif
  out_color = color;
}
)";

}  // namespace

// The pieces are appended in the order GLSL needs them, with kLookupBody last because its main
// tests all the defines and calls the helpers added before it.
std::string ColorEditorLookupSource(bool table, int blendMode, bool upper, bool hdr, bool sdrLight) {
  std::string text = std::string("#version 330\n") + kHeader;
  if (table) text += "#define TABLE\n";
  // The define and the two conversion functions go in together, since the body calls them exactly
  // where SDR_LIGHT is set.
  if (sdrLight) text += std::string("#define SDR_LIGHT\n") + kSdrLight;
  // Mode 0 is a real blend mode, so the test is for negative values rather than for zero. Without
  // a mode, upper has no effect.
  if (blendMode >= 0) {
    text += "#define BLEND_COLOR\n";
    if (upper) text += "#define BLEND_UPPER\n";
    // This text has to supply BlendLayers, which the body calls under BLEND_COLOR. An SDR picture
    // on the half-float canvas has already been turned into its signal when it is blended, so
    // sdrLight overrides hdr here.
    text += GLPainter::BlendFunctionSource(blendMode, hdr && !sdrLight);
  }
  // With neither a table nor a blend mode the body still compiles and passes the picture through.
  return text + kLookupBody;
}

// Contrast and HSL with two entries, for example, give HSL_COUNT 2, CONTRAST and HSL. hslCount
// must not exceed 16, the length of the uniform arrays the loop indexes; with 0 the loop adds no
// offsets. If the bits for HSL and HSL_TEST are both set, the test view wins, as hsl_filter checks
// it first.
std::string ColorEditorProgramSource(unsigned int features, int hslCount) {
  // The entry count is a constant, so the loop unrolls.
  std::string defines = "#version 330\n#define HSL_COUNT " + std::to_string(hslCount) + "\n";
  // Bits at or above the feature count are ignored. No combination is rejected, so the caller must
  // keep HDR and SDR_LIGHT apart.
  for (int i = 0; i < kColorEditorFeatureCount; ++i) {
    if (features & (1u << i)) defines += std::string("#define ") + kFeatureNames[i] + "\n";
  }
  // The defines lead the first argument because kColorSpace already tests HDR to choose its YUV
  // conversions. Within the second, kColorSpace and kSdrLight must stay ahead of kBody, which
  // calls both. The temporary strings behind the c_str pointers live until the call has returned.
  return ComposeHDRFragmentSource((defines + kHeader).c_str(), (std::string(kColorSpace) + kSdrLight + kBody).c_str());
}
