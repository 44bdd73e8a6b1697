#pragma once
// Vignette on the GPU: pixels outside an elliptical-to-circular centre region are mixed towards
// black (amount < 0) or white (amount > 0) over a soft border, and the whole picture can be
// brightened by the inner light. HDR frames are worked on as they are. With the amount unkeyed
// at 0, or the effect off, the picture is handed on.
// Threads: Render on the render thread with the info's device current; getters any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/Vignetter/IVignetter.h"

class VignetterResource;

class Vignetter : public IVignetter {
 public:
  Vignetter(const BlockEffectTimes& times, std::shared_ptr<VignetterResource> resource,
            MediaAttribute* owner = nullptr);
  ~Vignetter() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The vignetted picture; the first input (texture-backed) when off, unkeyed at amount 0 or on
  // a GL failure; null without input.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetAmountSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetSizeSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetRoundnessSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetFeatherSetting() override;
  std::shared_ptr<EffectSetting<ValueKey>> GetInnerlightSetting() override;

  const BlockEffectTimes& Times() const { return times_; }

 private:
  uint8_t enabledIndex_ = 0;
  uint8_t amountIndex_ = 0;
  uint8_t sizeIndex_ = 0;
  uint8_t roundnessIndex_ = 0;
  uint8_t featherIndex_ = 0;
  uint8_t innerlightIndex_ = 0;
  BlockEffectTimes times_;
};
