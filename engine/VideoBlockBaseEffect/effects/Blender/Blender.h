#pragma once
// Blends a block's picture (the first input, the layer) over the picture beneath it (the last
// input, the base) in one of the BLEND_MODEs at an opacity, with the painter's blend program.
// At normal mode and full opacity the layer is handed on without drawing.
// Threads: Render on the render thread with the info's device current; getters any thread;
// SetMaskMode before rendering (the flags are plain members).

#include <cstdint>
#include <memory>
#include <vector>

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Blender/IBlender.h"

class BlenderResource;

class Blender : public IBlender {
 public:
  Blender(const BlockEffectTimes& times, std::shared_ptr<BlenderResource> resource, MediaAttribute* owner = nullptr);
  ~Blender() override;

  // Settings copied; the mask flags start over (mask mode off, reverse on).
  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The blended picture of the output size (the layer's, or the base's when the base is both
  // wider and taller); the layer itself at the defaults, with a single input, or when the
  // target cannot be bound or the sizes do not fit (logged); null without info or input.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  std::shared_ptr<EffectSetting<int>> GetModeSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetOpacitySetting() override;
  void SetMaskMode(bool maskMode, bool reverseMask) override;

  const BlockEffectTimes& Times() const { return times_; }
  bool IsMaskMode() const { return maskMode_; }
  bool IsReverseMask() const { return reverseMask_; }

 private:
  uint8_t modeIndex_ = 0;
  uint8_t opacityIndex_ = 0;
  BlockEffectTimes times_;
  bool maskMode_ = false;
  bool reverseMask_ = true;
};
