/*
 * Blends the first input over the last into a pooled frame through the device's painter. The
 * constructor adds a mode and an opacity setting and keeps their indices for the getters; Render
 * reads each value at its own filtered time and tries a path that draws nothing before it resolves
 * the frames and binds a target. Once the layer is resolved, every later obstacle returns that
 * layer, so a blend that cannot be drawn still shows the block's picture.
 */
#include "VideoBlockBaseEffect/effects/Blender/Blender.h"

#include "Attribute/UniversalInfo.h"
#include "Base/LogSink.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

const char* const kBlenderTag = "Blender";
constexpr int kCanvasPixelFormat = 2;

// A pooled frame holding a fresh canvas texture (the device's canvas format) of the size.
std::shared_ptr<VideoFrame> CanvasFrame(GLDevice* device, const PairF& size) {
  std::shared_ptr<VideoFrame> frame = device->GetTempFrame(size, kCanvasPixelFormat);
  // The pool leaves a 1 x 1 frame's texture unmade (HasTexture is false): make it here.
  if (!frame || frame->Texture() == nullptr) return nullptr;
  // Runs for pooled frames of every size, not just 1 x 1, so the blend gets a newly made canvas.
  if (!frame->Texture()->CreateCanvas(size.x.ToInt(), size.y.ToInt(), 0)) return nullptr;
  return frame;
}

}  // namespace

Blender::Blender(const BlockEffectTimes& times, std::shared_ptr<BlenderResource> resource, MediaAttribute* owner)
    : IBlender(std::move(resource), owner), times_(times) {
  const SettingTimeFrame frame = SettingTimeFrameOf(times_);
  // Mode 0 is BLEND_NORMAL and the opacity below starts at 1.0, so an effect whose settings were
  // not changed takes Render's quick path.
  auto mode = std::make_shared<SimpleDynamicSetting<int>>(frame.reference, frame.duration, 0, this);
  modeIndex_ = static_cast<uint8_t>(AddSetting(mode));
  auto opacity = std::make_shared<LinearDynamicSetting<ValueKey>>(
      frame.reference, frame.duration, ValueKey(1.0), ValueKey(0.0), ValueKey(1.0), ValueKey(0.01), this);
  opacityIndex_ = static_cast<uint8_t>(AddSetting(opacity));
  mode->SetBaseInfo("BlenderMode", "Mode", "");
  opacity->SetBaseInfo("BlenderOpacity", "Opacity", "");
}

Blender::~Blender() = default;

std::shared_ptr<Effect> Blender::Clone(MediaAttribute* owner) {
  return CloneBlockEffect<Blender, BlenderResource>(*this, owner);
}

std::shared_ptr<VideoFrame> Blender::Render(std::shared_ptr<UniversalInfo> info,
                                            std::vector<std::shared_ptr<MediaFrame>> frames) {
  if (!info || frames.empty()) return nullptr;
  GLDevice* device = info->device;
  std::shared_ptr<EffectSetting<int>> modeSetting = GetModeSetting();
  std::shared_ptr<EffectSetting<ValueKey>> opacitySetting = GetOpacitySetting();
  const TimeKey modeTime = info->FilterTime(std::static_pointer_cast<EffectSettingBase>(modeSetting));
  const TimeKey opacityTime = info->FilterTime(std::static_pointer_cast<EffectSettingBase>(opacitySetting));
  const int mode = modeSetting->GetValue(modeTime);
  const ValueKey opacity = opacitySetting->GetValue(opacityTime);

  // The quick path reads the values at the frame's time: read at time 0, a block whose later
  // keys leave normal mode or full opacity would never be blended.
  if (mode == BLEND_NORMAL && opacity == ValueKey(1.0)) {
    // An input that does not resolve here falls through to PassThroughFrame instead of ending in
    // null.
    if (std::shared_ptr<VideoFrame> layer = ResolveFrame(frames.front())) return layer;
  }

  std::shared_ptr<VideoFrame> layer = PassThroughFrame(device, frames, false, nullptr);
  if (!layer) return nullptr;
  // With one input, front and back are the same frame, and going on would blend the picture over
  // itself.
  if (frames.size() < 2) return layer;
  std::shared_ptr<VideoFrame> base = PassThroughSingleFrame(device, frames.back(), false);
  if (!base) return layer;
  if (device == nullptr || layer->Texture() == nullptr || base->Texture() == nullptr) return layer;
  GLPainter* painter = device->Painter();
  FrameBufferObject* fbo = painter ? painter->FBO() : nullptr;
  if (fbo == nullptr) return layer;

  const PairF layerSize = layer->Size();
  const PairF baseSize = base->Size();
  // A layer of 640 x 360 over a base of 1920 x 1080 gives a 1920 x 1080 output; over 320 x 180 it
  // stays 640 x 360; over 1920 x 360 the base is wider but not taller, so the layer is returned.
  PairF outputSize = layerSize;
  if (baseSize.x > layerSize.x) {
    if (!(baseSize.y > layerSize.y)) {
      LogPrint(LOG_ERR, kBlenderTag, __LINE__, "Invalid blending size.");
      return layer;
    }
    outputSize = baseSize;
  }

  std::shared_ptr<VideoFrame> output = CanvasFrame(device, outputSize);
  // Binding comes after the other checks, so the returns above need no Unbind; once it succeeds,
  // the Unbind below must be reached.
  if (!output || !fbo->Bind(output)) return layer;
  if (maskMode_) {
    // This draw is given neither the mode nor the opacity, only the two textures and the reverse
    // flag.
    painter->BlendMask2(base->Texture()->TextureId(4), layer->Texture()->TextureId(4), reverseMask_);
  } else {
    painter->Blend(base->Texture(), layer->Texture(), mode, opacity);
  }
  fbo->Unbind(true);
  return output;
}

std::shared_ptr<EffectSetting<int>> Blender::GetModeSetting() { return GetSetting<int>(modeIndex_); }
std::shared_ptr<EffectSetting<ValueKey>> Blender::GetOpacitySetting() { return GetSetting<ValueKey>(opacityIndex_); }

void Blender::SetMaskMode(bool maskMode, bool reverseMask) {
  maskMode_ = maskMode;
  reverseMask_ = reverseMask;
}
