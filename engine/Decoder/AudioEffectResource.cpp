/*
 * Default construction and destruction; adds no state to EffectResource.
 */
#include "Decoder/AudioEffectResource.h"

AudioEffectResource::AudioEffectResource() = default;
AudioEffectResource::~AudioEffectResource() = default;
