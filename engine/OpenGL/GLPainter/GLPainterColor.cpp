// The painter's colour conversions: decoded pictures into the canvas (NormalizeToRGBA and
// the ConvertColor family) and the canvas into the planes of an output frame (ToYUVA, ToARGB).

#include <epoxy/gl.h>

#include <cstdlib>
#include <string>

#include "Base/LogSink.h"
#include "Decoder/ColorParameter.h"
#include "Decoder/ColorParameterPresets.h"
#include "Decoder/FrameOrientation.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLPainterShared.h"
#include "OpenGL/GLPainter/GLProgramScope.h"
#include "OpenGL/Texture2D.h"
#include "OpenGL/color_util.h"

using namespace painter;

namespace {

// Turns colour descriptions into shader programs and draws pictures through them. For input,
// NormalizeToRGBA resolves both descriptions into numbers, decides which steps are needed, writes
// those decisions as constants through Selectors, has InputSource join the pieces and draws. The
// ConvertColor family only picks the output description and protects the caller's geometry. For
// output, ToYUVA builds a program in the same way and the plane methods call it with a fixed plane
// number. The two output descriptions are shared by the whole process, and the SDR one must be set
// before the first normalisation, which aborts without it.
constexpr const char* kGLPainterColorTag = "OpenGL/GLPainter/GLPainter";
// Linear 1.0 stands for this many cd/m2 in both directions. PQ decoding multiplies by 10000 / 203
// and the PQ encoding in ToYUVA divides by the same number, so the two must be given the same
// value.
constexpr float kSDRWhite = 203.0f;

// A pooled texture keeps the filter its previous user set: at its own size each texel must be
// read as it is, so nearest sampling is set again rather than assumed.
void SetSampling(bool linear) {
  if (linear) {
    SetLinearSampling(GL_TEXTURE_2D);
  } else {
    SetNearestSampling(GL_TEXTURE_2D);
  }
}

// Starts as null and has to be set from outside, whereas the HDR description below has a default.
// Both are plain pointers that this code does not free, so what they point to must outlive their
// use.
ColorParameter* gSDROutput = nullptr;
ColorParameter* gHDROutput = ColorParameterSCRGB::Instance();

// Has no #version because ToYUVA puts that and the constants in front. Above 8 bits, samples are
// scaled for a 16-bit normalised target: 10-bit white becomes 1023 / 65535, stored as 1023, and
// with a correction of 64 as 65472, in the upper bits. In HDR, linear 1.0 becomes 203 / 10000 =
// 0.0203 before the PQ curve, and negatives are cut because pow is undefined for them. The flip
// reads row height - 1 - y, so row 0 of 1080 takes row 1079.
const char* const kToYUVASource = R"(
in vec2 texuv;
out vec4 fragColor;
uniform sampler2D TexSrc;
uniform mat4 ConvMatrix;
uniform mat3 ColorMappingMatrix;
uniform float iCorrection = 1.0;
uniform float iSDRWhite = 203.0;
const float m1 = 2610.0 / 4096.0 / 4.0;
const float m2 = 2523.0 / 4096.0 * 128.0;
const float c1 = 3424.0 / 4096.0;
const float c2 = 2413.0 / 4096.0 * 32.0;
const float c3 = 2392.0 / 4096.0 * 32.0;
void main() {
  float maxVal = pow(2.0, float(iOutputBitsMinus8 + 8)) - 1.0;
  vec4 color;
  if (iFlipY) {
    // The texel a nearest-sampled, upside-down copy of the source would give here.
    ivec2 size = textureSize(TexSrc, 0);
    ivec2 at = clamp(ivec2(floor(texuv * vec2(size))), ivec2(0), size - 1);
    color = texelFetch(TexSrc, ivec2(at.x, size.y - 1 - at.y), 0);
  } else {
    color = texture(TexSrc, texuv);
  }
  vec3 rgb = color.rgb;
  if (iHDR) {
    rgb = ColorMappingMatrix * rgb;
    rgb = max(rgb / (10000.0 / iSDRWhite), 0.0);
    vec3 p = pow(rgb, vec3(m1));
    rgb = pow((c1 + c2 * p) / (1.0 + c3 * p), vec3(m2));
  }
  vec4 yuva = vec4((ConvMatrix * vec4(rgb, 1.0)).xyz, color.a);
  if (iOutputBitsMinus8 > 0) yuva = yuva * maxVal * iCorrection / 65535.0;
  if (iExportPlane == 0 || iExportPlane == 4) fragColor = vec4(yuva.x, 0.0, 0.0, 0.0);
  else if (iExportPlane == 1) fragColor = vec4(yuva.y, 0.0, 0.0, 0.0);
  else if (iExportPlane == 2) fragColor = vec4(yuva.z, 0.0, 0.0, 0.0);
  else if (iExportPlane == 3) fragColor = vec4(yuva.w, 0.0, 0.0, 0.0);
  else if (iExportPlane == 5) fragColor = vec4(yuva.y, yuva.z, 0.0, 0.0);
  else if (iExportPlane == 6) fragColor = vec4(yuva.w, yuva.x, yuva.y, yuva.z);
  else fragColor = vec4(0.0);
}
)";

// Writes the channels in reverse: the target's red receives alpha, then come blue, green and red.
// It takes no constants, so it carries its own #version.
const char* const kToARGBSource = R"(#version 330
in vec2 texuv;
out vec4 fragColor;
uniform sampler2D TexSrc;
void main() {
  fragColor = texture(TexSrc, texuv).abgr;
}
)";

// Pieces of the input-normalisation sources.
const char* const kInputHeader = R"(
in vec2 texuv;
out vec4 fragColor;
uniform float iSDRWhite = 203.0;
uniform mat4 iYUVConvMatrix;
uniform float iSrcSigPeak = 1.0;
uniform float iDstSigPeak = 1.0;
uniform float iSrcSigAvg = 0.25;
uniform float iDstSigAvg = 0.25;
uniform vec3 iSrcLumaCoeff;
uniform vec3 iDstLumaCoeff;
)";

// The curves are chosen by number: 1 is BT.709, 2 sRGB, 8 PQ and 9 HLG, with plain powers for 4, 5
// and 6. Code 3 and those above 9 count as linear. HLG decoding yields 0 to 12, hence the division
// by 12 to the power gamma: a white signal of 1.0 comes out as exactly iSrcSigPeak. At a peak of
// 1000 cd/m2 that gamma is 1.2. Linear2Display has curves for 1, 2, 5 and 8 and returns other
// codes unchanged.
const char* const kInputTransfer = R"(
const float PQ_M1 = 0.1593017578125;
const float PQ_M2 = 78.84375;
const float PQ_C1 = 0.8359375;
const float PQ_C2 = 18.8515625;
const float PQ_C3 = 18.6875;
// Linear input and output pass unclamped: below 0 and above 1 they carry wide-gamut and HDR
// colour on the scRGB canvas.
vec3 Source2Linear(vec3 x) {
  if (iSrcTransfer == 3 || iSrcTransfer > 9) return x;
  x = max(x, 0.0);
  if (iSrcTransfer == 1 && iSrcDisplayGamma) return pow(x, vec3(2.4));
  if (iSrcTransfer == 1)
    return mix(pow(max((x + 0.0993) / 1.0993, 1e-6), vec3(1.0 / 0.45)), x / 4.5, lessThan(x, vec3(0.081)));
  if (iSrcTransfer == 2)
    return mix(pow(max((x + 0.055) / 1.055, 1e-6), vec3(2.4)), x / 12.92, lessThanEqual(x, vec3(0.04045)));
  if (iSrcTransfer == 4) return pow(x, vec3(1.8));
  if (iSrcTransfer == 0 || iSrcTransfer == 5) return pow(x, vec3(2.2));
  if (iSrcTransfer == 6) return pow(x, vec3(2.8));
  if (iSrcTransfer == 7) return mix(pow(x, vec3(1.8)), x / 16.0, lessThanEqual(x, vec3(0.03125)));
  if (iSrcTransfer == 8) {
    vec3 t = pow(x, vec3(1.0 / PQ_M2));
    vec3 l = pow(max(t - PQ_C1, 0.0) / max(PQ_C2 - PQ_C3 * t, 1e-6), vec3(1.0 / PQ_M1));
    return l * 10000.0 / iSDRWhite;
  }
  if (iSrcTransfer == 9) {
    vec3 rgb = mix(exp((x - 0.55991073) / 0.17883277) + 0.28466892, 4.0 * x * x, lessThanEqual(x, vec3(0.5)));
    float peak = iSrcSigPeak * iSDRWhite;
    float gamma = max(1.0, 1.2 + 0.42 * log(peak / 1000.0) / log(10.0));
    float scale = iSrcSigPeak / pow(12.0, gamma);
    float luma = dot(iSrcLumaCoeff, rgb);
    return rgb * scale * pow(max(luma, 0.0), gamma - 1.0);
  }
  return x;
}
vec3 Linear2Display(vec3 x) {
  if (iDstTransfer != 1 && iDstTransfer != 2 && iDstTransfer != 5 && iDstTransfer != 8) return x;
  x = max(x, 0.0);
  if (iDstTransfer == 1) return mix(1.0993 * pow(x, vec3(0.45)) - 0.0993, 4.5 * x, lessThan(x, vec3(0.018)));
  if (iDstTransfer == 2)
    return mix(1.055 * pow(x, vec3(1.0 / 2.4)) - 0.055, 12.92 * x, lessThanEqual(x, vec3(0.0031308)));
  if (iDstTransfer == 5) return pow(x, vec3(1.0 / 2.2));
  if (iDstTransfer == 8) {
    vec3 p = pow(x * iSDRWhite / 10000.0, vec3(PQ_M1));
    return pow((PQ_C1 + PQ_C2 * p) / (1.0 + PQ_C3 * p), vec3(PQ_M2));
  }
  return x;
}
)";

// Scales the three channels by one factor, taken from the largest, so their ratios survive. Before
// that, bright colours are drawn towards their luma: with a target peak of 1, a signal of 5 gives
// (4.82 / 5) to the power 20, about 0.48, while 1.8 gives only 0.12. Dividing by the curve's value
// at the source peak makes a grey at that peak land on the target peak. It expects linear light.
const char* const kInputTonemap = R"(
float Hable(float x) {
  const float A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
  return (x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F) - E / F;
}
vec3 ToneMap(vec3 rgb) {
  float sig = max(max(rgb.r, rgb.g), rgb.b);
  float sigPeak = iSrcSigPeak;
  float base = 0.18 * iDstSigPeak;
  float luma = dot(iDstLumaCoeff, rgb);
  float coeff = pow(max(sig - base, 1e-6) / max(sig, 1e-6), 20.0);
  rgb = mix(rgb, vec3(luma), coeff);
  sig = mix(sig, luma, coeff);
  if (iDstSigPeak > 1.0) {
    sig /= iDstSigPeak;
    sigPeak /= iDstSigPeak;
  }
  float sigOrig = sig;
  float slope = min(1.0, iDstSigAvg / iSrcSigAvg);
  sig *= slope;
  sigPeak *= slope;
  float mapped = min(Hable(sig) / Hable(sigPeak), 1.0);
  // Black stays black instead of 0 / 0.
  return rgb * mapped / max(sigOrig, 1e-6);
}
)";

const char* const kInputColormap = R"(
uniform mat3 iColorMappingMatrix;
vec3 ColorMapping(vec3 rgb) {
  rgb = iColorMappingMatrix * rgb;
  if (iColorClipping && !iIsOutputHDR) {
    float cmax = max(max(rgb.r, rgb.g), rgb.b);
    if (cmax > 1.0) rgb /= cmax;
    float cmin = min(min(rgb.r, rgb.g), rgb.b);
    if (cmin < 0.0) {
      float luma = dot(iDstLumaCoeff, rgb);
      rgb = mix(rgb, vec3(luma), cmin / (cmin - luma));
    }
  }
  return rgb;
}
)";

// Deep samples arrive as 16-bit fractions. For 10 bits p is 65535 / 1023, about 64.06, and for
// semi-planar input, whose samples sit in the upper bits, that is divided by 64. Alpha starts at 1
// / p so that the later multiplication makes it 1. Three planes at exactly zero give mid grey, as
// the matrix would turn them green. Packed input is stored as A, Y, U, V, the order that plane 6
// of ToYUVA writes.
const char* const kInputReader2D = R"(
uniform sampler2D iTexSrcY;
uniform sampler2D iTexSrcU;
uniform sampler2D iTexSrcV;
uniform sampler2D iTexSrcA;
uniform sampler2D iTexSrc;
vec4 Read(sampler2D s) { return texture(s, texuv); }
vec4 GetInputColor() {
  if (iInputType == 0) {
    float p = 1.0;
    if (iInputBitsMinus8 > 0) {
      p = 65535.0 / (pow(2.0, float(iInputBitsMinus8 + 8)) - 1.0);
      if (iIsNV12) p /= 64.0;
    }
    vec4 yuva = vec4(0.0, 0.0, 0.0, 1.0 / p);
    if (bIsPacked) {
      vec4 s = Read(iTexSrcY);
      yuva = vec4(s.g, s.b, s.a, s.r);
    } else if (iIsNV12) {
      yuva.x = Read(iTexSrcY).x;
      yuva.yz = Read(iTexSrcU).xy;
    } else {
      yuva.x = Read(iTexSrcY).x;
      yuva.y = Read(iTexSrcU).x;
      yuva.z = Read(iTexSrcV).x;
      if (bHasAlpha) yuva.w = Read(iTexSrcA).x;
    }
    yuva *= p;
    vec3 rgb = (yuva.x == 0.0 && yuva.y == 0.0 && yuva.z == 0.0) ? vec3(0.5)
                                                                 : (iYUVConvMatrix * vec4(yuva.xyz, 1.0)).rgb;
    return vec4(rgb, yuva.a);
  }
  vec4 c = Read(iTexSrc);
  if (iInputType == 2) return c.gbar;
  if (iInputType == 3) return c.bgra;
  if (iInputType == 4) return c.abgr;
  if (iInputType == 5) return vec4(c.rgb, 1.0);
  if (iInputType == 6) return vec4(c.bgr, 1.0);
  return c;
}
)";

// Rectangle textures are addressed in texels, not from 0 to 1, hence the multiplication by the
// size. It declares GetInputColor and iTexSrc too, so only one of the two readers can go into a
// program.
const char* const kInputReaderRect = R"(
uniform sampler2DRect iTexSrc;
uniform vec2 iTexRes;
vec4 GetInputColor() {
  return texture(iTexSrc, vec2(texuv.x * iTexRes.x, texuv.y * iTexRes.y));
}
)";

// Tone mapping and the colour matrix sit between decoding and encoding because they need linear
// light. SDR going to an HDR output is also multiplied by its alpha, before encoding. The function
// is left open here, so one of the two endings must follow.
const char* const kInputMain = R"(
void main() {
  vec4 col = GetInputColor();
  if (iNeedTransfer) col.rgb = Source2Linear(col.rgb);
  if (iNeedTonemap) col.rgb = ToneMap(col.rgb);
  if (iNeedColormap) col.rgb = ColorMapping(col.rgb);
  if (!iIsInputHDR && iIsOutputHDR) col.rgb = col.rgb * (203.0 / iSDRWhite) * col.a;
  if (iNeedTransfer) col.rgb = Linear2Display(col.rgb);
)";
const char* const kInputEnd = R"(
  fragColor = col;
}
)";
// The stage's source must define vec4 NormalizedStage(vec4). It receives the colour after the
// output curve has been applied.
const char* const kInputEndThroughStage = R"(
  fragColor = NormalizedStage(col);
}
)";

// The settings that choose a shader's branches are compiled in as constants, one program per
// combination: a software rasteriser (llvmpipe) runs every side of a branch on a uniform for each
// pixel, which made the unused transfer, tone-mapping and plane code most of an export's cost.
struct Selectors {
  // Both strings grow together, so a different constant gives a different program name. The name
  // also depends on the order of the calls.
  std::string name;
  std::string source;
  // Int("iSrcTransfer", 8) adds "_iSrcTransfer8" to the name and "const int iSrcTransfer = 8;" to
  // the source.
  void Int(const char* key, int value) {
    name += std::string("_") + key + std::to_string(value);
    source += std::string("const int ") + key + " = " + std::to_string(value) + ";\n";
  }
  void Bool(const char* key, bool value) {
    name += std::string("_") + key + (value ? "1" : "0");
    source += std::string("const bool ") + key + " = " + (value ? "true" : "false") + ";\n";
  }
};

// The order follows GLSL's need to declare before use: the selectors come straight after #version
// because the later pieces branch on them, and the stage's code stands before the main that calls
// it.
std::string InputSource(bool rectangle, const std::string& selectors, const GLPainter::NormalizeStage* stage) {
  return "#version 330\n" + selectors + kInputHeader + kInputTransfer + kInputTonemap + kInputColormap +
         (rectangle ? kInputReaderRect : kInputReader2D) + (stage ? stage->source : std::string()) + kInputMain +
         (stage ? kInputEndThroughStage : kInputEnd);
}

// The units the input's planes may take; a stage's textures go above them.
constexpr int kInputUnits = 4;

// The numbers must match the iInputType cases in kInputReader2D, which reorder the channels to
// RGBA. Types 5 and 6 force alpha to 1, and 1 reads the texture as it is. 0 is reserved there for
// YUV input.
int PackedInputType(int format) {
  switch (format) {
    case PIXEL_FORMAT_ARGB: return 2;
    case PIXEL_FORMAT_BGRA: return 3;
    case PIXEL_FORMAT_ABGR: return 4;
    case PIXEL_FORMAT_RGB24: return 5;
    case PIXEL_FORMAT_BGR24: return 6;
    default: return 1;
  }
}

}  // namespace

ColorParameter* GLPainter::SDROutputColorParameter() { return gSDROutput; }
// Keeps the pointer itself. Setting null makes the next NormalizeToRGBA abort.
void GLPainter::SetSDROutputColorParameter(ColorParameter* parameter) { gSDROutput = parameter; }
ColorParameter* GLPainter::HDROutputColorParameter() { return gHDROutput; }
void GLPainter::SetHDROutputColorParameter(ColorParameter* parameter) { gHDROutput = parameter; }

// Draws one output plane into the current target: 0 to 3 are Y, U, V and alpha, 4 and 5 the
// semi-planar Y and UV, and 6 packed AYUV. A frame with several planes therefore takes one call
// for each, with a matching target bound before it.
void GLPainter::ToYUVA(unsigned int source, bool hdr, int outputBitsMinus8, const float convMatrix[16],
                       const float colorMappingMatrix[9], int plane, bool flipY) {
  Selectors selectors;
  selectors.Bool("iFlipY", flipY);
  selectors.Bool("iHDR", hdr);
  selectors.Int("iOutputBitsMinus8", outputBitsMinus8);
  selectors.Int("iExportPlane", plane);
  // The name carries the constants, so a call with the same settings asks for the same program.
  const std::string name = "fsrc_to_yuva" + selectors.name;
  const std::string text = "#version 330\n" + selectors.source + kToYUVASource;
  const GLuint program = GetProgram(name, "vsrc_tex", kVertexTexSource, name.c_str(), text.c_str());
  if (program == 0) return;
  GLProgramScope scope(program);
  BindSampler(program, "mProToYUVA", "TexSrc", 0, source);
  SetMat4(program, "ConvMatrix", convMatrix);
  SetMat3(program, "ColorMappingMatrix", colorMappingMatrix, false);
  // 64 is 2 to the power 6 and moves a 10-bit sample to the top of a 16-bit word, as semi-planar
  // formats hold it. The shader reads it only above 8 bits.
  SetFloat(program, "iCorrection", plane == 4 || plane == 5 ? 64.0f : 1.0f);
  SetFloat(program, "iSDRWhite", kSDRWhite);
  glBindVertexArray(rectVAO_);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
  UnbindUnits(1);
  // Waits until the GPU has finished, so the plane is complete when the method returns.
  glFinish();
}

// Like the plane methods after it, leaves the flip to the default in the declaration.
void GLPainter::ToYPlane(unsigned int s, bool h, int b, const float c[16], const float m[9]) { ToYUVA(s, h, b, c, m, 0); }
void GLPainter::ToUPlane(unsigned int s, bool h, int b, const float c[16], const float m[9]) { ToYUVA(s, h, b, c, m, 1); }
void GLPainter::ToVPlane(unsigned int s, bool h, int b, const float c[16], const float m[9]) { ToYUVA(s, h, b, c, m, 2); }
void GLPainter::ToAlphaPlane(unsigned int s, bool h, int b, const float c[16], const float m[9]) {
  ToYUVA(s, h, b, c, m, 3);
}
// The same luma as plane 0, but above 8 bits it is shifted to the upper bits.
void GLPainter::ToSemiPlanarY(unsigned int s, bool h, int b, const float c[16], const float m[9]) {
  ToYUVA(s, h, b, c, m, 4);
}
// Writes U to red and V to green, so the target needs two channels.
void GLPainter::ToSemiPlanarUV(unsigned int s, bool h, int b, const float c[16], const float m[9]) {
  ToYUVA(s, h, b, c, m, 5);
}
void GLPainter::ToAYUV(unsigned int s, bool h, int b, const float c[16], const float m[9]) { ToYUVA(s, h, b, c, m, 6); }

void GLPainter::ToARGB(unsigned int source) {
  // 0 is never the name of a real texture in OpenGL, so there is nothing to draw.
  if (source == 0) return;
  const GLuint program = SlotProgram(kProToARGB, "mProToARGB", "vsrc_tex", kVertexTexSource, "fsrc_to_argb",
                                     kToARGBSource);
  if (program == 0) return;
  GLProgramScope scope(program);
  BindSampler(program, "mProToARGB", "TexSrc", 0, source);
  glBindVertexArray(rectVAO_);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
  UnbindUnits(1);
}

// Drops the result, so a caller that must know whether anything was drawn needs the overload with
// a stage.
void GLPainter::NormalizeToRGBA(Texture2D* texture, ColorParameter* input, ColorParameter* output,
                                FrameOrientation* geometry) {
  NormalizeToRGBA(texture, input, output, geometry, nullptr);
}

// Returns true once the draw has been issued, and false, with the target untouched, if the wait
// for the picture or the program fails. A missing texture or output description aborts the process
// instead.
bool GLPainter::NormalizeToRGBA(Texture2D* texture, ColorParameter* input, ColorParameter* output,
                                FrameOrientation* geometry, const NormalizeStage* stage) {
  if (!gSDROutput) {
    LogPrint(LOG_ERR, kGLPainterColorTag, __LINE__, "The sdr output colorspace has'n been set yet.");
    std::abort();
  }
  // A picture without a description is taken to be in the canvas's own colours, HDR or SDR
  // according to the texture.
  if (!input && texture) input = texture->IsHDR() ? gHDROutput : gSDROutput;
  if (!texture || !output) {
    LogPrint(LOG_ERR, kGLPainterColorTag, __LINE__, "NormalizeToRGBA: Invalid parameters.");
    std::abort();
  }
  // Drawing from a picture not known to be finished would show it half drawn; the target is left
  // as it is (the failed wait is logged).
  if (!texture->FinishFence()) return false;
  const int format = texture->PixelFormat();

  const bool rectangle = format == PIXEL_FORMAT_HW_WRAPPED;
  const int bitsMinus8 = PixelFormatBitsMinus8(format);
  // Half-float pictures count as HDR whatever their description says.
  const bool inputIsHDR = format == PIXEL_FORMAT_RGBA_HALF || input->IsHDR();
  const bool outputIsHDR = output->IsHDR();

  int inLevels = 2, inSystem = 2, inPrimaries = 3, inTransfer = 5;
  float inPeak = 1.0f, inAverage = 0.25f;
  ColorSpaceInfoFromParameter(input, inLevels, inSystem, inTransfer, inPrimaries, inPeak, kSDRWhite, inAverage);
  // The output starts from the input's values, so a property that the next call leaves alone
  // compares as equal and causes no conversion.
  int outLevels = inLevels, outSystem = inSystem, outPrimaries = inPrimaries, outTransfer = inTransfer;
  float outPeak = 1.0f, outAverage = 0.25f;
  ColorSpaceInfoFromParameter(output, outLevels, outSystem, outTransfer, outPrimaries, outPeak, kSDRWhite,
                              outAverage);

  // Peaks are multiples of SDR white: 1000 cd/m2 is 1000 / 203, about 4.93. HDR to HDR is mapped
  // only when the source reaches higher than the output.
  bool needTonemap = inputIsHDR && (!outputIsHDR || inPeak > outPeak);
  bool needColormap = inPrimaries != outPrimaries;
  bool colorClipping = false;
  float mapping[9] = {}, inLuma[3] = {}, outLuma[3] = {};
  ColorMappingMatrix(input, mapping, inLuma, outLuma, needColormap, colorClipping, inPrimaries, outPrimaries);
  // A wide-gamut output can hold colours outside 0 to 1, so they are not clipped. With no stated
  // maximum luminance there is also no peak to map down to.
  if (output->IsWideGamut()) {
    colorClipping = false;
    if (outPrimaries == 3 && !output->HasMaxLuminance()) needTonemap = false;
  }
  // Must come after the block above, which can still switch tone mapping off. Both of the other
  // steps need linear light, so either one forces the transfer even between equal curves.
  const bool needTransfer = needTonemap || needColormap || inTransfer != outTransfer;
  // SDR placed into HDR is display light, as BT.2408 converts it: a BT.709 signal is decoded with
  // BT.1886's gamma 2.4 (the inverse camera curve lifts its shadows up to five times), so that
  // SDR white lands on 203 cd/m2 with the SDR picture's own contrast. Other conversions keep the
  // BT.709 curve pair.
  const bool srcDisplayGamma = needTransfer && inTransfer == 1 && !inputIsHDR && outputIsHDR;

  Selectors selectors;
  selectors.Int("iInputBitsMinus8", bitsMinus8);
  selectors.Bool("iIsInputHDR", inputIsHDR);
  selectors.Bool("iIsOutputHDR", outputIsHDR);
  selectors.Bool("iNeedTransfer", needTransfer);
  selectors.Bool("iNeedTonemap", needTonemap);
  selectors.Bool("iNeedColormap", needColormap);
  selectors.Bool("iColorClipping", colorClipping);
  // Unused curves are written as 0, so inputs that differ only in a curve nobody applies share one
  // program.
  selectors.Int("iSrcTransfer", needTransfer ? inTransfer : 0);
  selectors.Int("iDstTransfer", needTransfer ? outTransfer : 0);
  selectors.Bool("iSrcDisplayGamma", srcDisplayGamma);
  // Relies on the order of the format enum: from NV12 upwards formats are read as YUV. The
  // rectangle case is tested first in the selectors below.
  const bool planar = format >= PIXEL_FORMAT_NV12;
  selectors.Int("iInputType", rectangle ? 1 : planar ? 0 : PackedInputType(format));
  selectors.Bool("iIsNV12", !rectangle && planar && IsSemiPlanarFormat(format));
  selectors.Bool("bIsPacked", !rectangle && planar && IsAYUV64Format(format));
  selectors.Bool("bHasAlpha", !rectangle && planar && HasAlphaFormat(format));
  // Worked out before ApplyFrameGeometry, which may swap the size for a turned frame. Without a
  // geometry the picture is read at its own size, with nearest sampling.
  const bool linear = geometry && (texture->Width() != geometry->width || texture->Height() != geometry->height);
  // The stage's name is part of the program's name, so two stages with different sources need
  // different names.
  const std::string name = std::string(rectangle ? "fsrc_input_tranf_vt" : "fsrc_input_tranf") + selectors.name +
                           (stage ? "_" + stage->name : std::string());
  const std::string source = InputSource(rectangle, selectors.source, stage);
  const GLuint program = GetProgram(name, "vsrc_transform", kVertexTransformSource, name.c_str(), source.c_str());
  if (program == 0) return false;
  GLProgramScope scope(program);

  ApplyFrameGeometry(program, geometry);
  SetFloat(program, "iSDRWhite", kSDRWhite);
  SetFloat(program, "iSrcSigPeak", inPeak);
  SetFloat(program, "iSrcSigAvg", inAverage);
  SetVec3(program, "iSrcLumaCoeff", inLuma);
  SetInt(program, "iDstTransfer", outTransfer);
  SetFloat(program, "iDstSigPeak", outPeak);
  SetFloat(program, "iDstSigAvg", outAverage);
  SetVec3(program, "iDstLumaCoeff", outLuma);
  SetMat3(program, "iColorMappingMatrix", mapping, false);

  if (rectangle) {
    const GLint location = glGetUniformLocation(program, "iTexSrc");
    if (location >= 0) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(texture->Target(), texture->TextureId(5));
      glUniform1i(location, 0);
    } else {
      LogPrint(LOG_DEBUG, kGLPainterColorTag, __LINE__, "Binding program texture failed: program %s, locname %s.", "pro",
               "iTexSrc");
    }
    SetVec2(program, "iTexRes", static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
  }

  if (planar) {
    const char* samplers[4] = {"iTexSrcY", "iTexSrcU", "iTexSrcV", "iTexSrcA"};
    for (int plane = 0; plane < 4; ++plane) {
      if (glGetUniformLocation(program, samplers[plane]) < 0) continue;  // the rectangle program
      // The plane's index is also its texture unit, which keeps the planes within the kInputUnits
      // units below the stage's own.
      if (BindSampler(program, "pro", samplers[plane], plane, texture->TextureId(plane))) {
        SetSampling(linear);
      }
    }
    float yuv[16];
    // The matrix depends on the input's colour system and on its levels, and it is applied before
    // any transfer curve.
    YuvToRgbMatrix(yuv, inSystem, inLevels);
    SetMat4(program, "iYUVConvMatrix", yuv);
  } else {
    if (BindSampler(program, "pro", "iTexSrc", 0, texture->TextureId(0))) SetSampling(linear);
  }

  // Called with the program in use and the input already bound. The stage may take units from 4
  // upwards.
  if (stage && stage->bind) stage->bind(program, kInputUnits);

  glBindVertexArray(rectVAO_);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
  // The stage lets go of its own textures, since the next line clears only units 0 to 3.
  if (stage && stage->release) stage->release(kInputUnits);
  UnbindUnits(kInputUnits);
  return true;
}

// Without an orientation it passes null on, not the zero-sized copy, which would otherwise count
// as a size to scale to.
void GLPainter::ConvertColor(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours,
                             bool hdr) {
  // The conversion may swap the size for a turned frame: work on a copy of the caller's record.
  FrameOrientation geometry = orientation ? *orientation : FrameOrientation(0, 0, 0, false);
  NormalizeToRGBA(source, colours, hdr ? HDROutputColorParameter() : SDROutputColorParameter(),
                  orientation ? &geometry : nullptr);
}

// Follows the default canvas setting at the time of the call, so the result fits a canvas made
// with that setting.
void GLPainter::ConvertToCanvas(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours) {
  ConvertColor(source, orientation, colours, Texture2D::IsDefaultCanvasHDR());
}

void GLPainter::ConvertToSDR(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours) {
  ConvertColor(source, orientation, colours, false);
}

// Uses the HDR output description whatever the canvas setting is.
void GLPainter::ConvertToScreen(Texture2D* source, const FrameOrientation* orientation, ColorParameter* colours) {
  ConvertColor(source, orientation, colours, true);
}
