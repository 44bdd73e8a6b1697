/*
 * Draws a vignette over a block's picture in one shader pass. The constructor adds the enable
 * switch and five keyed settings, and stores in each keyed setting the name of the shader uniform
 * it feeds. Render reads the settings at the frame's time, copies them into those uniforms and
 * draws the input into a new canvas. When there is nothing to draw, or a GL step fails, it returns
 * the input instead.
 */
#include "VideoBlockBaseEffect/effects/Vignetter/Vignetter.h"

#include <epoxy/gl.h>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {


const char* const kVignetterFragment = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform sampler2D TexSrc;
uniform int amount = -100;
uniform int size = 100;
uniform int roundness = 0;
uniform int feather = 0;
uniform int innerlight = 0;
uniform vec2 ScreenSize = vec2(1920.0, 1080.0);

void main() {
  vec4 c = texture(TexSrc, texuv);
  c.rgb *= pow(2.0, float(innerlight) * 0.005);
  float aspect = ScreenSize.x / ScreenSize.y;
  float ratio = aspect * (1.0 - 1080.0 / 1920.0) * float(roundness) / 100.0 + aspect * 1080.0 / 1920.0;
  float len = distance(vec2(texuv.x * ratio, texuv.y), vec2(0.5 * ratio, 0.5));
  float radius = 0.1 + 0.4 * float(size) / 100.0;
  float b = 10.0 / ScreenSize.y;
  float alpha = smoothstep(radius, radius + b + (0.3 - b) * float(feather) / 100.0, len);
  vec4 vignette = amount < 0 ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(1.0, 1.0, 1.0, 1.0);
  alpha *= smoothstep(0.0, 100.0, abs(float(amount)));
  out_color = mix(c, vignette, c.a == 0.0 ? 0.0 : alpha);
}
)";

// Builds a keyed setting in the given time frame, wrapping the start value and both bounds as
// ValueKeys. The owner is passed as a plain pointer.
std::shared_ptr<LinearDynamicSetting<ValueKey>> NewKeyed(const SettingTimeFrame& frame, double value, double minimum,
                                                         double maximum, Effect* owner) {
  return std::make_shared<LinearDynamicSetting<ValueKey>>(
      frame.reference, frame.duration, ValueKey(value), std::make_shared<const ValueKey>(minimum),
      std::make_shared<const ValueKey>(maximum), std::make_shared<const ValueKey>(1.0), owner);
}

}  // namespace

Vignetter::Vignetter(const BlockEffectTimes& times, std::shared_ptr<VignetterResource> resource, MediaAttribute* owner)
    : IVignetter(std::move(resource), owner), times_(times) {
  const SettingTimeFrame frame = SettingTimeFrameOf(times_);
  auto enabled =
      std::make_shared<EffectSetting<bool>>(frame.reference, frame.duration, true, nullptr, nullptr, nullptr, this);
  enabledIndex_ = static_cast<uint8_t>(AddSetting(enabled));
  enabled->SetBaseInfo("VignetterEnabled", "", "");
  enabled->SetEffectEnableSetting(true);

  // One row per keyed setting. The index pointer aims at the member that the matching getter
  // reads, so one loop can fill them all.
  struct Keyed {
    const char* id;
    const char* uniform;
    double value, minimum, maximum;
    uint8_t* index;
  };
  // The uniform names must match the shader's declarations letter for letter. The shader's own
  // defaults, such as amount -100 and feather 0, never show, because Render sets all five before
  // drawing.
  const Keyed keyed[] = {
      {"VignetterAmount", "amount", 0.0, -100.0, 100.0, &amountIndex_},
      {"VignetterSize", "size", 100.0, 0.0, 100.0, &sizeIndex_},
      {"VignetterRoundness", "roundness", 0.0, 0.0, 100.0, &roundnessIndex_},
      {"VignetterFeather", "feather", 50.0, 0.0, 100.0, &featherIndex_},
      {"VignetterInnerlight", "innerlight", 0.0, 0.0, 100.0, &innerlightIndex_},
  };
  std::vector<std::shared_ptr<EffectSettingBase>> added;
  for (const Keyed& k : keyed) {
    auto setting = NewKeyed(frame, k.value, k.minimum, k.maximum, this);
    *k.index = static_cast<uint8_t>(AddSetting(setting));
    setting->SetBaseInfo(k.id, k.id, "");
    added.push_back(setting);
  }
  // added follows the row order of keyed, so the same i picks a setting and its uniform name.
  for (size_t i = 0; i < added.size(); ++i) added[i]->SetUniformName(keyed[i].uniform);
}

Vignetter::~Vignetter() = default;

std::shared_ptr<Effect> Vignetter::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<Vignetter, VignetterResource>(*this, owner);
}

// The switch and the amount are checked before any canvas is prepared, so an idle effect costs no
// draw.
std::shared_ptr<VideoFrame> Vignetter::Render(std::shared_ptr<UniversalInfo> info,
                                              std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> input = PassThroughFrame(device, frames, false, nullptr);
  if (!input) return nullptr;
  // Read at time zero whatever the frame, so one value of the switch holds for the whole block.
  if (!GetEnabledSetting()->GetValue(kTimeZero)) return input;
  std::shared_ptr<EffectSetting<ValueKey>> amount = GetAmountSetting();
  // Unkeyed at 0 the picture is left alone, inner light included.
  if (amount->IsDefault()) return input;
  auto [painter, fbo, output] = PrepareCanvasDraw(device, *input);
  if (!output) return input;
  Texture2D* source = input->Texture();
  const GLuint program =
      painter->GetProgram("Vignetter", kVertexTexName, GLPainter::kVertexTexSource, "fsrc_vignetter", kVignetterFragment);
  // From here on a failed step hands back the input, so the block still shows its picture without
  // the vignette.
  if (program == 0) return input;
  if (!fbo->AttachAndClear(output->Texture())) return input;

  // One frame time for all five, taken from the amount's time frame (they share it).
  const TimeKey time = info->FilterTime(std::static_pointer_cast<EffectSettingBase>(amount));
  glUseProgram(program);
  for (const std::shared_ptr<EffectSetting<ValueKey>>& setting :
       {amount, GetSizeSetting(), GetRoundnessSetting(), GetFeatherSetting(), GetInnerlightSetting()}) {
    // The shader declares these uniforms as int, hence the conversion: a value between two
    // keyframes reaches it as a whole number.
    SetProgramInt(program, setting->GetUniformName().c_str(), setting->GetValue(time).ToInt());
  }
  // The source's pixel size gives the shader its aspect ratio and the height of one row.
  SetProgramVec2(program, "ScreenSize", static_cast<float>(source->Width()), static_cast<float>(source->Height()));
  // The sampler reads texture unit 0.
  SetProgramInt(program, "TexSrc", 0);
  {
    // The braces end the life of the input binding right after the draw, before the program and
    // the frame buffer are released.
    EdgeClampedInput bound(*input, false);
    DrawPainterQuad(*painter);
  }
  glUseProgram(0);
  fbo->Unbind(true);
  return output;
}

std::shared_ptr<EffectSetting<bool>> Vignetter::GetEnabledSetting() { return GetSetting<bool>(enabledIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Vignetter::GetAmountSetting() { return GetSetting<ValueKey>(amountIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Vignetter::GetSizeSetting() { return GetSetting<ValueKey>(sizeIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Vignetter::GetRoundnessSetting() {
  return GetSetting<ValueKey>(roundnessIndex_);
}
std::shared_ptr<EffectSetting<ValueKey>> Vignetter::GetFeatherSetting() { return GetSetting<ValueKey>(featherIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Vignetter::GetInnerlightSetting() {
  return GetSetting<ValueKey>(innerlightIndex_);
}
