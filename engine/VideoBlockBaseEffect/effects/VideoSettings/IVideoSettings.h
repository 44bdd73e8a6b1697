#pragma once
// The per-block decode option of a video block: whether its video is deinterlaced on every
// frame, whatever the stream declares. The decoder reads it when it starts, at time 0.

#include <memory>

#include "Attribute/VideoEffect.h"

template <typename T>
class EffectSetting;

class IVideoSettings : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  // "VideoSettings_ForceDeinterlace": off by default; a constant, never keyframed.
  virtual std::shared_ptr<EffectSetting<bool>> GetForceDeinterlaceSetting() = 0;
};
