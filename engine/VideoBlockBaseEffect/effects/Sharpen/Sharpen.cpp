#include "VideoBlockBaseEffect/effects/Sharpen/Sharpen.h"

#include <epoxy/gl.h>

#include <string>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "VideoBlockBaseEffect/effects/Sharpen/SharpenResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

const TimeKey kTimeZero(0.0);

const char* const kHeader = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform sampler2D TexSrc;
uniform float amount = 0.0;
uniform vec2 ScreenSize = vec2(1920.0, 1080.0);
const float PI = 3.1415926;
)";

const char* const kBody = R"(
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

const std::string& FragmentSource() {
  static const std::string source = ComposeHDRFragmentSource(kHeader, kBody);
  return source;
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
  Texture2D* source = input->Texture();
  if (device == nullptr || source == nullptr) return input;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (fbo == nullptr) return input;

  std::shared_ptr<VideoFrame> output = NewCanvasFrame(device, *input);
  if (!output) return input;
  const GLuint program =
      painter->GetProgram("Sharpen", kVertexTexName, GLPainter::kVertexTexSource, "fsrc_sharpen", FragmentSource().c_str());
  if (program == 0) return input;
  if (!fbo->AttachAndClear(output->Texture())) return input;

  const TimeKey time = info->FilterTime(std::static_pointer_cast<EffectSettingBase>(value));
  glUseProgram(program);
  SetProgramFloat(program, value->GetUniformName().c_str(), static_cast<float>(value->GetValue(time).Value()));
  SetProgramInt(program, "IsHDR", source->IsHDR() ? 1 : 0);
  SetProgramVec2(program, "ScreenSize", static_cast<float>(source->Width()), static_cast<float>(source->Height()));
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

std::shared_ptr<EffectSetting<bool>> Sharpen::GetEnabledSetting() { return GetSetting<bool>(enabledIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Sharpen::GetValueSetting() { return GetSetting<ValueKey>(valueIndex_); }
