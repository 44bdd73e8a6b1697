/*
 * Draws the input frame once through a fragment shader that moves each read along the line from
 * the frame centre. The constructor registers two settings and keeps their indices, through which
 * the getters find them again. Render passes the input through until the enable switch, the video
 * stream, the canvas, the program and the target have all been checked; only then does it set
 * uniforms and draw. The first coefficient comes from LensProfile, the second from the adjustment
 * setting.
 */
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrection.h"

#include <epoxy/gl.h>

#include "Attribute/UniversalInfo.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/SinglePassDraw.h"
#include "VideoBlockBaseEffect/VideoBlockShaderSources.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrectionResource.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensProfile.h"
#include "plugin_base/EffectSetting.h"

namespace {


// The float setting takes its limits as shared pointers to constants; the switch passes nullptr in
// those places because it has none.
template <typename T>
std::shared_ptr<const T> LensBound(T value) {
  return std::make_shared<const T>(value);
}

// focal is never set: the centre of the frame.
const char* const kLensCorrectionFragment = R"(#version 330
in vec2 texuv;
out vec4 out_color;
uniform sampler2D TexSrc;
uniform float k1 = 0.0;
uniform float k2 = 0.0;
uniform vec2 focal = vec2(0.5, 0.5);
uniform vec2 ScreenSize = vec2(1920.0, 1080.0);

void main() {
  float W = ScreenSize.x;
  float H = ScreenSize.y;
  vec2 offset = vec2((texuv.x - focal.x) * W, (texuv.y - focal.y) * H);
  float Rt = length(offset);
  float R0 = sqrt(W * W + H * H) / 2.0;
  float rho2 = (Rt / R0) * (Rt / R0);
  float Rs = Rt * (1.0 + k1 * rho2 + k2 * rho2 * rho2);
  float angle = atan(offset.y, offset.x);
  float sx = texuv.x < 0.0 ? -1.0 : 1.0;
  float sy = texuv.y < 0.0 ? -1.0 : 1.0;
  float xDif = Rs * cos(angle) * sx / W;
  float yDif = Rs * sin(angle) * sy / H;
  out_color = texture(TexSrc, vec2(focal.x + xDif, focal.y + yDif));
}
)";

}  // namespace

LensCorrection::LensCorrection(const BlockEffectTimes& times, std::shared_ptr<LensCorrectionResource> resource,
                               MediaAttribute* owner)
    : ILensCorrection(std::move(resource), owner), times_(times) {
  // Constant settings: always counted in source-block time, whatever the block's speed curve.
  const TIME_REFERENCE reference = REFERENCE_SOURCE_BLOCK_TIME;
  const TimeKey duration = times_.second;
  auto enabled = std::make_shared<EffectSetting<bool>>(reference, duration, false, nullptr, nullptr, nullptr, this);
  auto adjust = std::make_shared<EffectSetting<float>>(reference, duration, 0.022f, LensBound(-1.0f), LensBound(1.0f),
                                                       LensBound(0.001f), this);
  // The order of the AddSetting calls fixes the indices. They are kept in uint8_t fields, so an
  // index must stay below 256.
  enabledIndex_ = static_cast<uint8_t>(AddSetting(enabled));
  adjustValueIndex_ = static_cast<uint8_t>(AddSetting(adjust));
  enabled->SetBaseInfo("LensCorrectionEnabled", "enabled", "");
  adjust->SetBaseInfo("LensCorrectionAdjustValue", "LensCorrectionAdjustValue", "");
  // Marks this setting as the effect's on/off switch.
  enabled->SetEffectEnableSetting(true);
}

LensCorrection::~LensCorrection() = default;

std::shared_ptr<Effect> LensCorrection::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<LensCorrection, LensCorrectionResource>(*this, owner);
}

std::shared_ptr<VideoFrame> LensCorrection::Render(std::shared_ptr<UniversalInfo> info,
                                                   std::vector<std::shared_ptr<MediaFrame>> frames) {
  GLDevice* device = info ? info->device : nullptr;
  std::shared_ptr<VideoFrame> input = PassThroughFrame(device, frames, false, nullptr);
  if (!input) return nullptr;
  // The default is false, so a switch still at its default means off.
  if (GetEnabledSetting()->IsDefault()) return input;
  if (!info || !info->videoStream) return input;
  auto [painter, fbo, output] = PrepareCanvasDraw(device, *input);
  if (!output) return input;
  Texture2D* source = input->Texture();
  const GLuint program = painter->GetProgram("LensCorrection", kVertexTexName, GLPainter::kVertexTexSource,
                                             "fsrc_lens_correction", kLensCorrectionFragment);
  if (program == 0) return input;
  // The last check before GL state is changed here: the earlier returns have no program or target
  // to release, while past this line both must be released.
  if (!fbo->AttachAndClear(output->Texture())) return input;

  // At a corner r is 1, so the default k2 gives the factor 1 - 0.19377 + 0.022 = 0.82823: the
  // corner shows what lay at about 83 % of its distance, and the picture is stretched outwards.
  const float k1 = LensProfile(info->videoStream).K1();
  // The setting is constant, so time zero stands for every frame.
  const float k2 = GetAdjustValueSetting()->GetValue(kTimeZero);
  glUseProgram(program);
  SetProgramFloat(program, "k1", k1);
  SetProgramFloat(program, "k2", k2);
  // The shader measures distances in pixels, so it needs the real size; with normalised
  // coordinates a non-square frame would be corrected by an ellipse instead of a circle.
  SetProgramVec2(program, "ScreenSize", static_cast<float>(source->Width()), static_cast<float>(source->Height()));
  SetProgramInt(program, "TexSrc", 0);
  {
    // With k2 at 1 the corner factor is about 1.806, so reads can fall outside the picture and
    // need edge clamping. The inner block ends the binding right after the draw, before the
    // program is released.
    EdgeClampedInput bound(*input, true);
    DrawPainterQuad(*painter);
  }
  glUseProgram(0);
  fbo->Unbind(true);
  return output;
}

std::shared_ptr<EffectSetting<bool>> LensCorrection::GetEnabledSetting() { return GetSetting<bool>(enabledIndex_); }
std::shared_ptr<EffectSetting<float>> LensCorrection::GetAdjustValueSetting() {
  return GetSetting<float>(adjustValueIndex_);
}
