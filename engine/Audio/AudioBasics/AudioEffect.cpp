/*
 * Passes the resource and parent straight to Effect and adds no behaviour.
 */
#include "Audio/AudioBasics/AudioEffect.h"

#include "Decoder/EffectResource.h"

AudioEffect::AudioEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : Effect(std::move(resource), parentAttribute) {}

AudioEffect::~AudioEffect() = default;
