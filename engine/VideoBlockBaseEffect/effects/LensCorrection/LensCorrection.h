#pragma once
// Radial lens correction on the GPU: the output pixel at offset d from the frame centre shows
// the input at d * (1 + k1 r^2 + k2 r^4), r being the pixel distance over half the diagonal; k1
// comes from the stream's lens profile, k2 is the user's adjustment. Reads between texels are
// bilinear and clamp to the edge. Constant settings read at time 0; off by default.
// Threads: Render on the render thread with the info's device current; getters any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/ILensCorrection.h"

class LensCorrectionResource;

class LensCorrection : public ILensCorrection {
 public:
  LensCorrection(const BlockEffectTimes& times, std::shared_ptr<LensCorrectionResource> resource,
                 MediaAttribute* owner = nullptr);
  ~LensCorrection() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The corrected picture; the first input (texture-backed) when off, without a source video
  // stream in the info or on a GL failure; null without input.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() override;
  std::shared_ptr<EffectSetting<float>> GetAdjustValueSetting() override;

  const BlockEffectTimes& Times() const { return times_; }

 private:
  uint8_t enabledIndex_ = 0;
  uint8_t adjustValueIndex_ = 0;
  BlockEffectTimes times_;
};
