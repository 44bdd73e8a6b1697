#pragma once
// Unsharp mask on the GPU: out = clamp(c + (c - blur) * 5 * amount / 100), the blur a Gaussian
// over a square window whose radius (1 to 30 pixels) and sigma grow with the amount. Reads
// beyond the frame clamp to the edge; a fractional radius reads halfway between texels. HDR
// frames are sharpened in PQ BT.2020 and brought back. With the strength unkeyed at 0, or the
// effect off, the picture is handed on.
// Threads: Render on the render thread with the info's device current; getters any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Sharpen/ISharpen.h"

class SharpenResource;

class Sharpen : public ISharpen {
 public:
  Sharpen(const BlockEffectTimes& times, std::shared_ptr<SharpenResource> resource, MediaAttribute* owner = nullptr);
  ~Sharpen() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The sharpened picture; the first input (texture-backed) when off, unkeyed at 0 or on a GL
  // failure; null without input.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetValueSetting() override;

  const BlockEffectTimes& Times() const { return times_; }

 private:
  uint8_t enabledIndex_ = 0;
  uint8_t valueIndex_ = 0;
  BlockEffectTimes times_;
};
