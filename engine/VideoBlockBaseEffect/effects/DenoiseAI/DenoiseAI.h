#pragma once
// NL-means denoise on the GPU in one pass: every output pixel is the weighted mean of the pixels
// of a square search window, each weighted by exp(-D / h^2), D being the mean squared 8-bit
// luminance difference between the 3x3 (or 5x5) patches around it and around the output pixel.
// The centre takes the largest neighbour weight. HDR frames are compared and averaged in PQ
// BT.2020 and brought back. Its constant settings are read at time 0; off by default, and off at
// strength 0 (the weight has no limit there), it then hands the picture on.
// Threads: Render on the render thread with the info's device current; getters any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/IDenoiseAI.h"

class DenoiseAIResource;

// DENOISE_TYPE: only the first is used.
enum DENOISE_TYPE : int { DENOISE_TYPE_NLMEANS = 0 };

class DenoiseAI : public IDenoiseAI {
 public:
  DenoiseAI(const BlockEffectTimes& times, std::shared_ptr<DenoiseAIResource> resource, MediaAttribute* owner = nullptr);
  ~DenoiseAI() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The denoised picture; the first input (texture-backed) when off, at strength 0 or on a GL
  // failure; null without input.
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo> info,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override;

  std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() override;
  std::shared_ptr<EffectSetting<int>> GetTypeSetting() override;
  std::shared_ptr<EffectSetting<int>> GetTemplateRadiusSetting() override;
  std::shared_ptr<EffectSetting<int>> GetSearchRadiusSetting() override;
  std::shared_ptr<EffectSetting<float>> GetStrengthSetting() override;

  const BlockEffectTimes& Times() const { return times_; }

 private:
  uint8_t enabledIndex_ = 0;
  uint8_t typeIndex_ = 0;
  uint8_t templateRadiusIndex_ = 0;
  uint8_t searchRadiusIndex_ = 0;
  uint8_t strengthIndex_ = 0;
  BlockEffectTimes times_;
};
