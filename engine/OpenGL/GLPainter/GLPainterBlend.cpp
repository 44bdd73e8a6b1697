// The painter's layer blending (25 modes, also on the HDR canvas), mask compositions,
// channel packing and the preview overlays (transparency grids, zoomed pixel grid).

#include <epoxy/gl.h>

#include <string>

#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/GLPainter/GLPainterShared.h"
#include "OpenGL/GLPainter/GLProgramScope.h"
#include "OpenGL/Texture2D.h"

using namespace painter;

namespace {

// Composes GLSL sources from string pieces, fetches the program for the wanted effect and draws
// one rectangle with it into the current target. The methods share a course: fetch the program,
// note it in programSlots_, stop if it is 0, enter a GLProgramScope, set uniforms and textures,
// draw through rectVAO_, then unbind. Layer blending is generated per mode and dynamic range,
// while the masks, channel packing and grids use fixed sources. The grid and pixel-line methods
// also read the size of fbo_, so a target has to be set before them. The head below opens the
// sources because #version must precede other GLSL code.
#define FRAGMENT_HEAD "#version 330\nin vec2 texuv;\nout vec4 fragColor;\n"

// Kept apart from the blend functions, so that their text can also be compiled into a shader that
// gets its two colours in another way.
const char* const kBlendHeader = FRAGMENT_HEAD R"(uniform sampler2D uBaseTex;
uniform sampler2D uBlendTex;
)";

// Linear BT.709 light (1.0 = SDR white) to and from PQ-encoded BT.2020 with 80 nits as 1.0.
const char* const kHDRTransfer = R"(const float SDRWhite = 203.0;
const float PQ_M1 = 2610.0 / 4096.0 / 4.0;
const float PQ_M2 = 2523.0 / 4096.0 * 128.0;
const float PQ_C1 = 3424.0 / 4096.0;
const float PQ_C2 = 2413.0 / 4096.0 * 32.0;
const float PQ_C3 = 2392.0 / 4096.0 * 32.0;
const mat3 BT709_TO_BT2020 = mat3(0.6274, 0.0690, 0.0163, 0.3292, 0.9195, 0.0880, 0.0433, 0.0113, 0.8955);
const mat3 BT2020_TO_BT709 = mat3(1.6605, -0.1245, -0.0181, -0.5876, 1.1329, -0.1005, -0.0728, -0.0083, 1.1187);
vec3 LinearToPQ(vec3 rgb) {
  vec3 y = max(BT709_TO_BT2020 * rgb * 80.0 / 10000.0, 0.0);
  vec3 p = pow(y, vec3(PQ_M1));
  return pow((PQ_C1 + PQ_C2 * p) / (1.0 + PQ_C3 * p), vec3(PQ_M2));
}
vec3 PQToLinear(vec3 v) {
  vec3 t = pow(max(v, 0.0), vec3(1.0 / PQ_M2));
  vec3 l = pow(max(t - PQ_C1, 0.0) / max(PQ_C2 - PQ_C3 * t, 1e-6), vec3(1.0 / PQ_M1));
  return BT2020_TO_BT709 * (l * 10000.0 / 80.0);
}
)";

// BlendLayers must fill the globals B, L and o before a mode helper runs, since Mix and Normal
// read them. Clamp sets alpha to 1, so Mix then moves the base alpha towards 1 by o. LumCheck
// fades between its forms from 0.45 to 0.55: at y = 0.5 the weight is 0.05 * 10 = 0.5. Normal with
// both alphas at 0.5 gives A = 0.75, one third base and two thirds layer. A layer pixel with no
// alpha returns the base, replaced before PQToLinear because B is PQ-encoded by then in HDR.
const char* const kBlendBody = R"(
uniform float uOpacity = 1.0;
vec4 B;
vec4 L;
float o;
vec4 Mix(vec4 target) { return mix(B, target, o); }
vec4 Clamp(vec4 t) { return vec4(clamp(t.rgb, 0.0, 1.0), 1.0); }
vec4 Safe(vec4 v) { return max(v, vec4(1e-6)); }
float Luma(vec3 rgb) { return dot(rgb, vec3(0.2125, 0.7154, 0.0721)); }
// Picks between the two forms by the luminance of the layer that steers the mode: the base
// for overlay, the blend layer for hard light (overlay with the layers' roles swapped).
vec4 LumCheck(float y, vec4 t1, vec4 t2) {
  t1 = Clamp(t1);
  t2 = Clamp(t2);
  vec4 target = y <= 0.45 ? t1 : (y > 0.55 ? t2 : mix(t1, t2, (y - 0.45) * 10.0));
  return Mix(target);
}
vec3 RGBToHSL(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  float maxC = max(max(c.r, c.g), c.b);
  float minC = min(min(c.r, c.g), c.b);
  float delta = maxC - minC;
  float l = (maxC + minC) / 2.0;
  float h = 0.0;
  float s = 0.0;
  if (delta > 0.0) {
    s = l <= 0.5 ? delta / (maxC + minC) : delta / (2.0 - maxC - minC);
    if (maxC == c.r) h = 60.0 * (c.g - c.b) / delta + (c.g < c.b ? 360.0 : 0.0);
    else if (maxC == c.g) h = 60.0 * (c.b - c.r) / delta + 120.0;
    else h = 60.0 * (c.r - c.g) / delta + 240.0;
  }
  return vec3(h, s, l);
}
float HueToRGB(float p, float q, float t) {
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
  return p;
}
vec3 HSLToRGB(vec3 hsl) {
  float h = hsl.x / 360.0;
  float s = clamp(hsl.y, 0.0, 1.0);
  float l = clamp(hsl.z, 0.0, 1.0);
  if (s == 0.0) return vec3(l);
  float q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
  float p = 2.0 * l - q;
  return clamp(vec3(HueToRGB(p, q, h + 1.0 / 3.0), HueToRGB(p, q, h), HueToRGB(p, q, h - 1.0 / 3.0)), 0.0, 1.0);
}
vec4 Normal() {
  float a1 = B.a;
  float a2 = o;
  if (a1 == 0.0 && a2 == 0.0) return vec4(0.0);
  if (a1 == 0.0) return vec4(L.rgb, a2);
  if (a2 == 0.0) return B;
  float A = a1 + a2 - a1 * a2;
  return vec4((B.rgb * a1 * (1.0 - a2) + L.rgb * a2) / A, A);
}
vec4 BlendLayers(vec4 base, vec4 layer) {
  B = base;
  L = layer;
  if (IsHDR) {
    B.rgb = LinearToPQ(B.rgb);
    L.rgb = LinearToPQ(L.rgb);
  }
  o = L.a * uOpacity;
  vec4 r;
  vec3 hb = RGBToHSL(B.rgb);
  vec3 hl = RGBToHSL(L.rgb);
  if (uMode == 1) r = Mix(min(B, L));
  else if (uMode == 2) r = Mix(B * L);
  else if (uMode == 3) r = Mix(Clamp((B + L - 1.0) / Safe(L)));
  else if (uMode == 4) r = Mix(Clamp(B + L - 1.0));
  else if (uMode == 5) r = Mix(Clamp(max(B, L)));
  else if (uMode == 6) r = Mix(Clamp(1.0 - (1.0 - B) * (1.0 - L)));
  else if (uMode == 7) r = Mix(Clamp(B / Safe(1.0 - L)));
  else if (uMode == 8) r = Mix(Clamp(B + L));
  else if (uMode == 9) r = LumCheck(Luma(B.rgb), 2.0 * B * L, 1.0 - 2.0 * (1.0 - B) * (1.0 - L));
  else if (uMode == 10)
    r = LumCheck(Luma(B.rgb), B + (2.0 * L - 1.0) * (B - B * B), B + (2.0 * L - 1.0) * (sqrt(max(B, 0.0)) - B));
  else if (uMode == 11) r = LumCheck(Luma(L.rgb), 2.0 * B * L, 1.0 - 2.0 * (1.0 - B) * (1.0 - L));
  else if (uMode == 12) r = LumCheck(Luma(B.rgb), 1.0 - (1.0 - B) / Safe(2.0 * L), B / Safe(2.0 * (1.0 - L)));
  else if (uMode == 13) r = Mix(Clamp(2.0 * L + B - 1.0));
  else if (uMode == 14) {
    vec4 lo = Clamp(2.0 * L - 1.0);
    vec4 hi = Clamp(2.0 * L);
    r = Mix(vec4(min(max(B, lo), hi).rgb, 1.0));
  } else if (uMode == 15) r = Mix(vec4(floor(B.rgb + L.rgb), 1.0));
  else if (uMode == 16) r = Mix(vec4(abs(L - B).rgb, 1.0));
  else if (uMode == 17) r = Mix(Clamp(B + L - 2.0 * B * L));
  else if (uMode == 18) r = Mix(Clamp(B - L));
  else if (uMode == 19) r = Mix(Clamp(B / Safe(L)));
  else if (uMode == 20) r = Mix(Clamp(vec4(HSLToRGB(vec3(hl.x, hb.y, hb.z)), 1.0)));
  else if (uMode == 21) r = Mix(Clamp(vec4(HSLToRGB(vec3(hb.x, hl.y, hb.z)), 1.0)));
  else if (uMode == 22) r = Mix(vec4(HSLToRGB(vec3(hl.x, hl.y, hb.z)), B.a));
  else if (uMode == 23) r = Mix(Clamp(vec4(HSLToRGB(vec3(hb.x, hb.y, hl.z)), 1.0)));
  else if (uMode == 24) {
    float A = B.a + L.a;
    r = vec4(mix(B.rgb, L.rgb, A > 0.0 ? L.a / A : 0.0), clamp(A, 0.0, 1.0));
  } else r = Normal();
  if (L.a <= 0.0) r = B;
  if (IsHDR) r.rgb = PQToLinear(r.rgb);
  return r;
}
)";

// Reads both layers at the same texture coordinate, so layers of different sizes are stretched
// over the same rectangle.
const char* const kBlendMain = R"(
void main() { fragColor = BlendLayers(texture(uBaseTex, texuv), texture(uBlendTex, texuv)); }
)";

// Normal blending with straight alpha, where the mask scales the layer's alpha first. With an
// opaque base and layer and a mask of 0.25, A = 1 + 0.25 - 0.25 = 1 and the colour is 0.75 base +
// 0.25 blend. The A > 0 test keeps fully transparent pixels from dividing by zero.
const char* const kBlendMask = FRAGMENT_HEAD R"(uniform sampler2D uBaseTex;
uniform sampler2D uBlendTex;
uniform sampler2D uMaskTex;
void main() {
  vec4 base = texture(uBaseTex, texuv);
  vec4 blend = texture(uBlendTex, texuv);
  float a1 = base.a;
  float a2 = blend.a * texture(uMaskTex, texuv).a;
  float A = a1 + a2 - a1 * a2;
  fragColor = A > 0.0 ? vec4((base.rgb * a1 * (1.0 - a2) + blend.rgb * a2) / A, A) : vec4(0.0);
}
)";

// The mask is inverted before it is multiplied by the base alpha, so a transparent base stays
// transparent in reverse too. A mask of 0.3 reversed is 0.7, and over a base alpha of 0.5 it gives
// 0.35. The text reads texuv, so it has to follow FRAGMENT_HEAD.
#define MASK_ALPHA                                                  \
  "uniform sampler2D uBaseTex;\nuniform sampler2D uMaskTex;\nuniform int iReverse = 0;\n" \
  "float MaskAlpha(vec4 base) {\n"                                  \
  "  float a = clamp(texture(uMaskTex, texuv).a, 0.0, 1.0);\n"      \
  "  if (iReverse != 0) a = 1.0 - a;\n"                             \
  "  return clamp(a * base.a, 0.0, 1.0);\n"                         \
  "}\n"

// Only alpha changes here. The colour is passed on without being multiplied by it, so the result
// is still straight alpha.
const char* const kBlendMask2 = FRAGMENT_HEAD MASK_ALPHA
    "void main() {\n"
    "  vec4 base = texture(uBaseTex, texuv);\n"
    "  fragColor = vec4(base.rgb, MaskAlpha(base));\n"
    "}\n";

// Adds the highlight's rgb to the base and clamps the sum, so bright areas saturate at 1: 0.8 +
// 0.3 becomes 1.0. The highlight's own alpha does not enter the result.
const char* const kBlendMask3 = FRAGMENT_HEAD MASK_ALPHA
    "uniform vec4 iHighlightColor;\n"
    "void main() {\n"
    "  vec4 base = texture(uBaseTex, texuv);\n"
    "  fragColor = vec4(clamp(base.rgb + iHighlightColor.rgb, 0.0, 1.0), MaskAlpha(base));\n"
    "}\n";

// Takes the new alpha from the red channel of the second texture, not from its alpha channel.
const char* const kMergeRGBA = FRAGMENT_HEAD R"(uniform sampler2D iTexSrc0;
uniform sampler2D iTexSrc1;
void main() { fragColor = vec4(texture(iTexSrc0, texuv).rgb, texture(iTexSrc1, texuv).r); }
)";

// Copies alpha into the four output channels, so a single-channel target receives it through red,
// the channel that kMergeRGBA reads back.
const char* const kSplitToAlpha = FRAGMENT_HEAD R"(uniform sampler2D iTexSrc;
void main() { fragColor = vec4(texture(iTexSrc, texuv).a); }
)";

// Squares are measured in target pixels, so they keep their size whatever the canvas size. With an
// interval of 8 the pattern repeats after 16 pixels: at (10, 3) only x is in the second half,
// which gives iColor1, while (3, 3) and (10, 10) give iColor0. The interval must be above 0, as
// mod by zero is undefined.
#define GRID_HEAD                                                                           \
  "uniform vec2 iCanvas;\nuniform int iInterval;\nuniform vec4 iColor0;\nuniform vec4 iColor1;\n" \
  "vec4 Grid() {\n"                                                                         \
  "  vec2 pos = texuv * iCanvas;\n"                                                         \
  "  int i = int(mod(pos.x, 2.0 * float(iInterval)));\n"                                    \
  "  int j = int(mod(pos.y, 2.0 * float(iInterval)));\n"                                    \
  "  return ((i >= iInterval) != (j >= iInterval)) ? iColor1 : iColor0;\n"                  \
  "}\n"

// The centre and size are fractions of the target, and the rectangle is drawn in by one pixel at
// its edges. On a canvas 100 pixels wide, centre 0.5 and size 0.5 accept x between 0.26 and 0.74.
// It uses iCanvas without declaring it, so the text placed before it must do so.
#define INSIDE_RECT                                                                         \
  "uniform vec2 iCenter;\nuniform vec2 iSize;\n"                                            \
  "bool Inside() {\n"                                                                       \
  "  vec2 lo = iCenter - iSize / 2.0 + 1.0 / iCanvas;\n"                                    \
  "  vec2 hi = iCenter + iSize / 2.0 - 1.0 / iCanvas;\n"                                    \
  "  return all(greaterThan(texuv, lo)) && all(lessThan(texuv, hi));\n"                     \
  "}\n"

const char* const kAlphaGrid = FRAGMENT_HEAD GRID_HEAD "void main() { fragColor = Grid(); }\n";

// Outside the rectangle the shader contributes zero, and the blend in DrawUnder then leaves the
// target multiplied by its own alpha.
const char* const kAlphaGrid2 = FRAGMENT_HEAD GRID_HEAD INSIDE_RECT
    "void main() { fragColor = Inside() ? Grid() : vec4(0.0); }\n";

// Grid positions count from the rectangle's corner, so the lines move with it, whereas the picture
// is read at the target's own coordinate. With a ratio of 8, the pixels whose offset lies in 0 to
// 1, 8 to 9 and so on are mixed with 20% white: 0.5 becomes 0.6. Alpha is kept.
const char* const kPixelLine = FRAGMENT_HEAD "uniform vec2 iCanvas;\nuniform float iScaleRatio;\nuniform sampler2D iTexSrc;\n" INSIDE_RECT
    "void main() {\n"
    "  if (!Inside()) {\n"
    "    fragColor = vec4(0.0);\n"
    "    return;\n"
    "  }\n"
    "  vec4 c = texture(iTexSrc, texuv);\n"
    "  vec2 pos = (texuv - (iCenter - iSize / 2.0)) * iCanvas;\n"
    "  if (mod(pos.x, iScaleRatio) < 1.0 || mod(pos.y, iScaleRatio) < 1.0) c = vec4(mix(c.rgb, vec3(1.0), 0.2), c.a);\n"
    "  fragColor = c;\n"
    "}\n";

// The mode and the HDR switch are constants of the program, one program each: the compiler then
// drops the other modes' work, which a software rasteriser would otherwise run for every pixel.
std::string BlendSource(int mode, bool hdr) {
  // The order is fixed: the header holds #version and the samplers, and main must come after the
  // functions it calls.
  return std::string(kBlendHeader) + GLPainter::BlendFunctionSource(mode, hdr) + kBlendMain;
}

// Expects the program to be in use already and the vertex array to hold four corners in fan order.
void Draw(unsigned int vao) {
  glBindVertexArray(vao);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glBindVertexArray(0);
}

}  // namespace

// Returns blend functions without #version, samplers or main, which the embedding shader has to
// supply before and after them. That shader calls BlendLayers(base, layer) and may set uOpacity,
// which is 1 by default.
std::string GLPainter::BlendFunctionSource(int mode, bool hdr) {
  // Mode 0 matches no numbered branch of the shader and so ends in Normal().
  if (mode < 1 || mode > 24) mode = 0;
  // The two constants go first because the functions after them read uMode and IsHDR, and GLSL
  // needs a name declared before its use.
  return std::string("const int uMode = ") + std::to_string(mode) + ";\nconst bool IsHDR = " +
         (hdr ? "true" : "false") + ";\n" + kHDRTransfer + kBlendBody;
}

// Draws the layer over the base in the given mode. Either texture may be null, and the draw still
// takes place with the one that is there.
void GLPainter::Blend(Texture2D* base, Texture2D* blend, int mode, const ValueKey& opacity) {
  float alpha = static_cast<float>(opacity.Value());
  if (!base) {
    // Without a base there is nothing for a mode or an opacity to work against, so both are
    // overridden.
    mode = 0;
    alpha = 1.0f;
  }
  // Modes outside 1 to 24 blend as normal.
  if (mode < 1 || mode > 24) mode = 0;
  // The layer stands in for a missing base, so that uBaseTex still has a texture behind it. This
  // is null only when both are missing.
  Texture2D* first = base ? base : blend;
  // The base decides the blend space when there is one; the layer's own range is looked at only in
  // its absence.
  const bool hdr = first && first->IsHDR();
  const std::string key = "blend" + std::to_string(mode) + (hdr ? "_hdr" : "");
  const GLuint program =
      GetProgram(key, "vsrc_tex", kVertexTexSource, ("fsrc_" + key).c_str(), BlendSource(mode, hdr).c_str());
  // The slot is written before the check, so after a failure it holds 0 rather than an earlier
  // program.
  programSlots_[kProBlend] = program;
  if (program == 0) return;
  GLProgramScope scope(program);
  SetFloat(program, "uOpacity", alpha);
  if (first) {
    BindTextureSampler(program, "mProBlend", "uBaseTex", 0, first);
    if (blend) {
      // The filter setters take only a target and so act on the texture bound to the active unit;
      // they must directly follow the binding. Just the widths are compared: a base of 960 under a
      // layer of 1920 is read linearly and the layer with nearest sampling.
      if (first->Width() < blend->Width()) {
        SetLinearSampling(GL_TEXTURE_2D);
      } else {
        SetNearestSampling(GL_TEXTURE_2D);
      }
    }
  }
  if (blend) {
    BindTextureSampler(program, "mProBlend", "uBlendTex", 1, blend);
    if (base && blend->Width() < base->Width()) {
      SetLinearSampling(GL_TEXTURE_2D);
    } else {
      SetNearestSampling(GL_TEXTURE_2D);
    }
  }
  Draw(rectVAO_);
  if (blend) blend->UnbindSampler(true);
  if (base) base->UnbindSampler(true);
  // Puts the active unit back to 0, since code that binds a texture without choosing a unit would
  // otherwise act on another one.
  glActiveTexture(GL_TEXTURE0);
}

// Takes plain texture names rather than Texture2D objects and leaves their filters as they are.
void GLPainter::BlendMask1(unsigned int base, unsigned int blend, unsigned int mask) {
  const GLuint program = GetProgram("blend1", "vsrc_tex", kVertexTexSource, "fsrc_BlendMask", kBlendMask);
  programSlots_[kProBlendMask1] = program;
  if (program == 0) return;
  GLProgramScope scope(program);
  BindSampler(program, "mProBlendMask1", "uBaseTex", 0, base);
  BindSampler(program, "mProBlendMask1", "uBlendTex", 1, blend);
  BindSampler(program, "mProBlendMask1", "uMaskTex", 2, mask);
  Draw(rectVAO_);
  // The count has to match the units taken above, here 0 to 2.
  UnbindUnits(3);
}

void GLPainter::BlendMask2(unsigned int base, unsigned int mask, bool reverse) {
  const GLuint program = GetProgram("blend2", "vsrc_tex", kVertexTexSource, "fsrc_BlendMask2", kBlendMask2);
  programSlots_[kProBlendMask2] = program;
  if (program == 0) return;
  GLProgramScope scope(program);
  BindSampler(program, "mProBlendMask2", "uBaseTex", 0, base);
  BindSampler(program, "mProBlendMask2", "uMaskTex", 1, mask);
  // Set on both paths, because a uniform keeps its value in the program and the last call's choice
  // would carry over.
  SetInt(program, "iReverse", reverse ? 1 : 0);
  Draw(rectVAO_);
  UnbindUnits(2);
}

// The highlight arrives as a bare pointer, so the caller must provide four floats.
void GLPainter::BlendMask3(unsigned int base, unsigned int mask, bool reverse, const float highlight[4]) {
  const GLuint program = GetProgram("blend3", "vsrc_tex", kVertexTexSource, "fsrc_BlendMask3", kBlendMask3);
  programSlots_[kProBlendMask3] = program;
  if (program == 0) return;
  GLProgramScope scope(program);
  BindSampler(program, "mProBlendMask3", "uBaseTex", 0, base);
  BindSampler(program, "mProBlendMask3", "uMaskTex", 1, mask);
  SetInt(program, "iReverse", reverse ? 1 : 0);
  SetVec4(program, "iHighlightColor", highlight);
  Draw(rectVAO_);
  UnbindUnits(2);
}

void GLPainter::MergeRGBA(Texture2D* colour, Texture2D* alpha) {
  const GLuint program = GetProgram("MergeRGBA", "vsrc_tex", kVertexTexSource, "fsrc_MergeRGBA", kMergeRGBA);
  programSlots_[kProMergeRGBA] = program;
  if (program == 0) return;
  GLProgramScope scope(program);
  // A missing texture is not bound, but the draw goes ahead without it.
  if (colour) BindTextureSampler(program, "mProMergeRGBA", "iTexSrc0", 0, colour);
  if (alpha) BindTextureSampler(program, "mProMergeRGBA", "iTexSrc1", 1, alpha);
  Draw(rectVAO_);
  if (alpha) alpha->UnbindSampler(false);
  if (colour) colour->UnbindSampler(false);
  glActiveTexture(GL_TEXTURE0);
}

void GLPainter::SplitToAlpha(Texture2D* source, bool linear) {
  const GLuint program =
      GetProgram("SplitToAlpha", "vsrc_tex", kVertexTexSource, "fsrc_SplitToAlpha", kSplitToAlpha);
  programSlots_[kProSplitToAlpha] = program;
  if (program == 0 || !source) return;
  GLProgramScope scope(program);
  BindTextureSampler(program, "mProSplitToAlpha", "iTexSrc", 0, source);
  // The filter is set either way, so the result does not depend on how the texture was last used.
  if (linear) {
    SetLinearSampling(GL_TEXTURE_2D);
  } else {
    SetNearestSampling(GL_TEXTURE_2D);
  }
  Draw(rectVAO_);
  source->UnbindSampler(true);
}

namespace {

// Needs a non-null fbo, whose size turns texture coordinates into pixels for the grid.
void SetGrid(unsigned int program, FrameBufferObject* fbo, int interval, const float colour0[4],
             const float colour1[4]) {
  SetVec2(program, "iCanvas", static_cast<float>(fbo->Width()), static_cast<float>(fbo->Height()));
  SetInt(program, "iInterval", interval);
  SetVec4(program, "iColor0", colour0);
  SetVec4(program, "iColor1", colour1);
}

// With a target alpha of 0.25, a grid value of 0.4 under a target value of 0.8 gives 0.4 * 0.75 +
// 0.8 * 0.25 = 0.5. Where the target is opaque the grid does not show.
void DrawUnder(unsigned int vao) {
  // The grid goes under what the target holds: grid x (1 - target alpha) + target x alpha.
  glBlendFunc(GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA);
  glEnable(GL_BLEND);
  Draw(vao);
  // Sets fixed values instead of restoring saved ones: blending is off after this call, even if it
  // was on before.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
}

}  // namespace

// Has to run after the picture is drawn, because the alpha already in the target decides where the
// grid shows.
void GLPainter::DrawAlphaGrid(int interval, const float colour0[4], const float colour1[4]) {
  const GLuint program = GetProgram("alpha_grid", "vsrc_tex", kVertexTexSource, "fsrc_alpha_grid", kAlphaGrid);
  programSlots_[kProAlphaGrid] = program;
  if (program == 0) return;
  GLProgramScope scope(program);
  SetGrid(program, fbo_, interval, colour0, colour1);
  DrawUnder(rectVAO_);
}

// The centre and size are fractions of the target, as Inside() compares them with texture
// coordinates, while the interval is in pixels.
void GLPainter::DrawAlphaGrid2(const PairF& centre, const PairF& size, int interval, const float colour0[4],
                               const float colour1[4]) {
  const GLuint program = GetProgram("alpha_grid2", "vsrc_tex", kVertexTexSource, "fsrc_alpha_grid2", kAlphaGrid2);
  programSlots_[kProAlphaGrid2] = program;
  if (program == 0) return;
  GLProgramScope scope(program);
  SetGrid(program, fbo_, interval, colour0, colour1);
  SetVec2(program, "iCenter", static_cast<float>(centre.x.Value()), static_cast<float>(centre.y.Value()));
  SetVec2(program, "iSize", static_cast<float>(size.x.Value()), static_cast<float>(size.y.Value()));
  DrawUnder(rectVAO_);
}

// The scale ratio is the distance between grid lines in target pixels, so it should equal the zoom
// for the lines to fall on source pixel borders. Unlike the grids, this draws without switching
// blending on.
void GLPainter::DrawPixelLine(Texture2D* source, const PairF& centre, const PairF& size, const ValueKey& scaleRatio) {
  const GLuint program = GetProgram("pixel_line", "vsrc_tex", kVertexTexSource, "fsrc_pixel_line", kPixelLine);
  programSlots_[kProPixelLine] = program;
  if (program == 0 || !source) return;
  GLProgramScope scope(program);
  SetVec2(program, "iCanvas", static_cast<float>(fbo_->Width()), static_cast<float>(fbo_->Height()));
  SetFloat(program, "iScaleRatio", static_cast<float>(scaleRatio.Value()));
  SetVec2(program, "iCenter", static_cast<float>(centre.x.Value()), static_cast<float>(centre.y.Value()));
  SetVec2(program, "iSize", static_cast<float>(size.x.Value()), static_cast<float>(size.y.Value()));
  BindTextureSampler(program, "mProPixelLine", "iTexSrc", 0, source);
  // Nearest sampling keeps the enlarged pixels as hard-edged blocks that the lines can separate.
  SetNearestSampling(GL_TEXTURE_2D);
  Draw(rectVAO_);
  source->UnbindSampler(false);
}
