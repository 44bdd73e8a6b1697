/*
 * Builds the two construction forms, which differ just in the base constructor they call and in
 * the starting colour; the rest of the behaviour is inline in the class.
 */
#include "MaskEffect/MaskBlockEffect.h"

MaskBlockEffect::MaskBlockEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute,
                                 bool isMain)
    : VideoMaskEffect(std::move(resource), parentAttribute), isMain_(isMain), color_(1.0f, 1.0f, 1.0f) {}

MaskBlockEffect::MaskBlockEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect, bool isMain)
    : VideoMaskEffect(std::move(resource), parentEffect), isMain_(isMain), color_(RandomColor()) {}

MaskBlockEffect::~MaskBlockEffect() = default;
