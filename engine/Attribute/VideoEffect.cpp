#include "Attribute/VideoEffect.h"

VideoEffect::VideoEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : Effect(std::move(resource), parentAttribute) {}

VideoEffect::VideoEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect)
    : Effect(std::move(resource), parentEffect) {}

VideoEffect::~VideoEffect() = default;
