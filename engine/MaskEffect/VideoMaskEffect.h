#pragma once
// VideoMaskEffect: the video effect kind used as the mask of another effect. An effect that
// takes it as its mask sets its mask flag to 1 (Effect::SetMaskEffect).

#include <cstdint>
#include <memory>

#include "Attribute/VideoEffect.h"

class VideoMaskEffect : public VideoEffect {
 public:
  VideoMaskEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  VideoMaskEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect);
  ~VideoMaskEffect() override;

  int32_t GetMaskFlag() const { return maskFlag; }
  void SetMaskFlag(int32_t value) { maskFlag = value; }

 protected:
  int32_t maskFlag = 0;  // 1 once the effect is attached as a mask
};
