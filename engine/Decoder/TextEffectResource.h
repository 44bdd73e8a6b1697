#pragma once
// The resource of an text effect type; text effect types derive from it. Media attributes
// tell the effect kinds apart by this class.

#include "Decoder/EffectResource.h"

class TextEffectResource : public EffectResource {
 public:
  TextEffectResource();
  ~TextEffectResource() override;
};
