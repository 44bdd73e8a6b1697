#include "MaskEffect/VideoMaskEffect.h"

VideoMaskEffect::VideoMaskEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : VideoEffect(std::move(resource), parentAttribute) {}

VideoMaskEffect::VideoMaskEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect)
    : VideoEffect(std::move(resource), parentEffect) {}

VideoMaskEffect::~VideoMaskEffect() = default;
