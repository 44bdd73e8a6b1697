#pragma once
// VideoEffect: the base of every effect that renders video on the GL runtime. Declared here
// with what the AI effect base uses; the effect model builds the rest.

#include <memory>

#include "Attribute/Effect.h"

class VideoEffect : public Effect {
 public:
  VideoEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute);
  VideoEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect);
  ~VideoEffect() override;

  // Whether the effect's state changed in a way that needs a fresh render.
  bool IsUpdateNeeded() const { return updateNeeded_; }

 protected:
  bool updateNeeded_ = false;
};
