#pragma once
// The resource of an audio effect type; audio effect types derive from it. Media attributes
// tell the effect kinds apart by this class.

#include "Decoder/EffectResource.h"

class AudioEffectResource : public EffectResource {
 public:
  AudioEffectResource();
  ~AudioEffectResource() override;
};
