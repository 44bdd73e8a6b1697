#pragma once
// The common base of the shader-file effects: settings made from the options of the effect's
// plug-in item (found by the resource's effect name in the built-in item tree), the compiled
// program and the list of texture inputs, input 0 always the effect's own frame (sampler2D).
//
// Effect area: options ending with a "vEffectArea" rectangle get four keyframable insets instead
// ("effect.area.lft", "effect.area.rit", "effect.area.top", "effect.area.btm", 0 to 1).
// Threads: rendering on the render thread; settings from the model thread under their own locks.

#include <array>
#include <memory>
#include <vector>

#include "Attribute/VideoEffect.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderEffectRuntime.h"

class FrameBufferObject;
class GLDevice;
class PairF;
class GLPainter;
class ShaderVideoEffectResource;
class TimeKey;
class VideoFrame;

class VideoEffectHandle : public VideoEffect {
 public:
  VideoEffectHandle(std::shared_ptr<ShaderVideoEffectResource> resource, MediaAttribute* owner, bool createSettings);
  ~VideoEffectHandle() override;

  unsigned int Program() const { return program_; }
  const std::vector<SamplerType>& SamplerTypes() const { return samplerTypes_; }
  // (x, y, width, height) with y from the bottom; (0, 0, 1, 1) without the four insets.
  std::array<float, 4> GetEffectArea(const TimeKey& time);

 protected:
  std::shared_ptr<ShaderVideoEffectResource> ShaderResource() const;
  // Attaches target to fbo, draws the painter's quad with the current program and detaches.
  // False when the target cannot be attached.
  static bool DrawShaderQuad(GLPainter& painter, FrameBufferObject& fbo, VideoFrame& target);
  // A temporary frame of the device with a fresh canvas of that size and format; null when none.
  static std::shared_ptr<VideoFrame> NewTarget(GLDevice* device, const PairF& size, int pixelFormat);
  // Replaces this effect's settings by clones of source's (for Clone).
  void TakeSettingClones(VideoEffectHandle& source);

  unsigned int program_ = 0;
  std::vector<SamplerType> samplerTypes_;
};
