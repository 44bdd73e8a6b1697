#include "VideoBlockBaseEffect/effects/Sharpen/Sharpen.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/ImagePixelFormat.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "VideoBlockBaseEffect/effects/Sharpen/SharpenResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {


// The Gaussian window is separable, and so are the edge-clamped linear reads: the blur is taken
// in two passes, rows into a half-float frame, then columns of that, which reads 2N texels a
// pixel instead of N^2 (N up to 61) and gives the same sum. The window's reads between texels are
// folded on the CPU into one weight per whole texel offset, so each pass fetches texels without
// filtering. Half floats hold the row blurs of SDR values to within 2.5e-4 (0.06 of a level).
const char* const kRowsFragment = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform sampler2D TexSrc;
uniform vec2 ScreenSize = vec2(1920.0, 1080.0);
uniform int tapFirst;
uniform int tapCount;
uniform float tapWeight[64];

vec3 Texel(ivec2 at) { return texelFetch(TexSrc, at, 0).rgb; }

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  int last = int(ScreenSize.x) - 1;
  vec3 colourSum = vec3(0.0);
  for (int i = 0; i < tapCount; ++i) {
    colourSum += tapWeight[i] * Texel(ivec2(clamp(pixel.x + tapFirst + i, 0, last), pixel.y));
  }
  out_color = vec4(colourSum, 1.0);
}
)";

const char* const kColumnsFragment = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform sampler2D TexSrc;
uniform sampler2D TexRows;
uniform float amount = 0.0;
uniform vec2 ScreenSize = vec2(1920.0, 1080.0);
uniform int tapFirst;
uniform int tapCount;
uniform float tapWeight[64];

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  int last = int(ScreenSize.y) - 1;
  vec3 blur = vec3(0.0);
  for (int i = 0; i < tapCount; ++i) {
    blur += tapWeight[i] * texelFetch(TexRows, ivec2(pixel.x, clamp(pixel.y + tapFirst + i, 0, last)), 0).rgb;
  }
  vec4 c = texelFetch(TexSrc, pixel, 0);
  vec3 mask = (c.rgb - blur) * 5.0 * amount / 100.0;
  c.rgb = clamp(c.rgb + mask, 0.0, 1.0);
  out_color = c;
}
)";

// HDR frames take the whole window in one pass instead: PQ values kept in a half-float frame
// would lose up to 3e-3 of relative precision by the time they are linear again.
const char* const kWindowHeader = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform sampler2D TexSrc;
uniform float amount = 0.0;
uniform vec2 ScreenSize = vec2(1920.0, 1080.0);
const float PI = 3.1415926;
)";

const char* const kWindowBody = R"(
vec4 GetTexColor(vec2 uv) {
  vec4 c = texture(TexSrc, uv);
  if (IsHDR) c.rgb = scRGBToBt2020(c.rgb);
  return c;
}

void main() {
  float r = 29.0 * amount / 100.0 + 1.0;
  float s = 0.3 * ((r - 1.0) * 0.5 - 1.0) + 0.8;
  float q = 1.0 / (2.0 * s * s);
  vec3 colourSum = vec3(0.0);
  float weightSum = 0.0;
  for (float y = -r; y <= r; y += 1.0) {
    for (float x = -r; x <= r; x += 1.0) {
      float w = (q / PI) * exp(-(x * x + y * y) * q);
      colourSum += w * GetTexColor(texuv + vec2(x, y) / ScreenSize).rgb;
      weightSum += w;
    }
  }
  vec3 blur = colourSum / weightSum;
  vec4 c = GetTexColor(texuv);
  vec3 mask = (c.rgb - blur) * 5.0 * amount / 100.0;
  c.rgb = clamp(c.rgb + mask, 0.0, 1.0);
  if (IsHDR) c.rgb = Bt2020ToscRGB(c.rgb);
  out_color = c;
}
)";

const std::string& WindowSource() {
  static const std::string source = ComposeHDRFragmentSource(kWindowHeader, kWindowBody);
  return source;
}

constexpr int kMaxTaps = 64;

// One axis of the window as weights of whole texel offsets from first on. The window reads at
// offsets -r, -r + 1, ... while within r (r = 29 amount / 100 + 1; a fractional r reads between
// two texels, each weighed by its nearness), Gaussian weights of sigma 0.3 ((r - 1) / 2 - 1) + 0.8
// normalised to sum 1. The 2-D weight (q / pi) exp(-(x^2 + y^2) q) is the product of two of these
// up to a factor that the normalisation removes.
struct Taps {
  int first = 0;
  int count = 0;
  float weight[kMaxTaps] = {};
};

Taps WindowTaps(float amount) {
  const float r = 29.0f * amount / 100.0f + 1.0f;
  const float s = 0.3f * ((r - 1.0f) * 0.5f - 1.0f) + 0.8f;
  const double q = 1.0 / (2.0 * s * s);
  Taps taps;
  taps.first = static_cast<int>(std::floor(-r));
  double weights[kMaxTaps] = {};
  double sum = 0.0;
  for (float x = -r; x <= r; x += 1.0f) {
    const double w = std::exp(-static_cast<double>(x) * x * q);
    const int below = static_cast<int>(std::floor(x)) - taps.first;
    const double fraction = x - std::floor(x);
    if (below + 1 >= kMaxTaps) break;
    weights[below] += w * (1.0 - fraction);
    weights[below + 1] += w * fraction;
    taps.count = std::max(taps.count, fraction > 0.0 ? below + 2 : below + 1);
    sum += w;
  }
  for (int i = 0; i < taps.count; ++i) taps.weight[i] = static_cast<float>(weights[i] / sum);
  return taps;
}

void SetTaps(unsigned int program, const Taps& taps) {
  SetProgramInt(program, "tapFirst", taps.first);
  SetProgramInt(program, "tapCount", taps.count);
  const GLint weights = glGetUniformLocation(program, "tapWeight");
  if (weights >= 0) glUniform1fv(weights, taps.count, taps.weight);
}

}  // namespace

Sharpen::Sharpen(const BlockEffectTimes& times, std::shared_ptr<SharpenResource> resource, MediaAttribute* owner)
    : ISharpen(std::move(resource), owner), times_(times) {
  const SettingTimeFrame frame = SettingTimeFrameOf(times_);
  auto enabled =
      std::make_shared<EffectSetting<bool>>(frame.reference, frame.duration, true, nullptr, nullptr, nullptr, this);
  auto value = std::make_shared<LinearDynamicSetting<ValueKey>>(
      frame.reference, frame.duration, ValueKey(0.0), std::make_shared<const ValueKey>(0.0),
      std::make_shared<const ValueKey>(100.0), std::make_shared<const ValueKey>(1.0), this);
  enabledIndex_ = static_cast<uint8_t>(AddSetting(enabled));
  valueIndex_ = static_cast<uint8_t>(AddSetting(value));
  enabled->SetBaseInfo("SharpenEnabled", "", "");
  value->SetBaseInfo("SharpenValue", "SharpenValue", "");
  enabled->SetEffectEnableSetting(true);
  value->SetUniformName("amount");
}

Sharpen::~Sharpen() = default;

std::shared_ptr<Effect> Sharpen::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<Sharpen, SharpenResource>(*this, owner);
}

std::shared_ptr<VideoFrame> Sharpen::Render(std::shared_ptr<UniversalInfo> info,
                                            std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> input = PassThroughFrame(device, frames, false, nullptr);
  if (!input) return nullptr;
  if (!GetEnabledSetting()->GetValue(kTimeZero)) return input;
  std::shared_ptr<EffectSetting<ValueKey>> value = GetValueSetting();
  // Unkeyed at 0 the mask is 0 everywhere: no GL work at all.
  if (value->IsDefault()) return input;
  auto [painter, fbo, output] = PrepareCanvasDraw(device, *input);
  if (!output) return input;
  Texture2D* source = input->Texture();
  const TimeKey time = info->FilterTime(std::static_pointer_cast<EffectSettingBase>(value));
  const float amount = static_cast<float>(value->GetValue(time).Value());
  const std::string uniform = value->GetUniformName();
  const float width = static_cast<float>(source->Width()), height = static_cast<float>(source->Height());

  if (source->IsHDR()) {
    const GLuint program = painter->GetProgram("Sharpen", kVertexTexName, GLPainter::kVertexTexSource,
                                               "fsrc_sharpen", WindowSource().c_str());
    if (program == 0 || !fbo->AttachAndClear(output->Texture())) return input;
    glUseProgram(program);
    SetProgramFloat(program, uniform.c_str(), amount);
    SetProgramInt(program, "IsHDR", 1);
    SetProgramVec2(program, "ScreenSize", width, height);
    SetProgramInt(program, "TexSrc", 0);
    {
      // A fractional radius reads halfway between texels: linear, so both neighbours count.
      EdgeClampedInput bound(*input, true);
      DrawPainterQuad(*painter);
    }
    glUseProgram(0);
    fbo->Unbind(true);
    return output;
  }

  std::shared_ptr<VideoFrame> rows = device->GetTempFrame(input->Size(), PIXEL_FORMAT_RGBA_HALF);
  // The pool hands back a frame of that size and format, reallocated only when it differs.
  if (!rows || !rows->HasTexture() || rows->Texture()->PixelFormat() != PIXEL_FORMAT_RGBA_HALF ||
      rows->Texture()->Width() != source->Width() || rows->Texture()->Height() != source->Height()) {
    return input;
  }
  const GLuint rowsProgram = painter->GetProgram("SharpenRows", kVertexTexName, GLPainter::kVertexTexSource,
                                                 "fsrc_sharpen_rows", kRowsFragment);
  const GLuint program = painter->GetProgram("SharpenColumns", kVertexTexName, GLPainter::kVertexTexSource,
                                             "fsrc_sharpen_columns", kColumnsFragment);
  if (rowsProgram == 0 || program == 0) return input;

  if (!fbo->AttachAndClear(rows->Texture())) return input;
  const Taps taps = WindowTaps(amount);
  glUseProgram(rowsProgram);
  SetTaps(rowsProgram, taps);
  SetProgramVec2(rowsProgram, "ScreenSize", width, height);
  SetProgramInt(rowsProgram, "TexSrc", 0);
  {
    EdgeClampedInput bound(*input, false);
    DrawPainterQuad(*painter);
  }
  glUseProgram(0);
  fbo->Unbind(true);

  if (!fbo->AttachAndClear(output->Texture())) return input;
  glUseProgram(program);
  SetProgramFloat(program, uniform.c_str(), amount);
  SetTaps(program, taps);
  SetProgramVec2(program, "ScreenSize", width, height);
  SetProgramInt(program, "TexSrc", 0);
  SetProgramInt(program, "TexRows", 1);
  {
    EdgeClampedInput bound(*input, false);
    EdgeClampedInput boundRows(*rows, false, 1);
    DrawPainterQuad(*painter);
  }
  glUseProgram(0);
  fbo->Unbind(true);
  return output;
}

std::shared_ptr<EffectSetting<bool>> Sharpen::GetEnabledSetting() { return GetSetting<bool>(enabledIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Sharpen::GetValueSetting() { return GetSetting<ValueKey>(valueIndex_); }
