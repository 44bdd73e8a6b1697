#pragma once
// SimpleCropper: the application's crop effect. It mirrors the picture, turns it by a multiple
// of 90 degrees and cuts a rectangle out of the result. Blocks ask it for the size of the
// cropped picture and for the turn and flips of the block's thumbnail.
//
// Only the queries the block uses are declared so far; the effect itself is not built, so the
// class stays abstract and its resource refuses to make one.

#include <memory>

#include "Attribute/VideoEffect.h"
#include "Base/PairF.h"

class SimpleCropper : public VideoEffect {
 public:
  SimpleCropper(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
      : VideoEffect(std::move(resource), parentAttribute) {}

  // The size after the crop: sourceSize unchanged when the crop is disabled, covers the whole
  // frame or is being edited on screen; otherwise the crop rectangle's share of it, width and
  // height exchanged for turns that are not a multiple of 180 degrees.
  virtual PairF GetCroppedSize(const PairF& sourceSize) = 0;
  // The horizontal and vertical flip at time 0.
  virtual void GetFlips(bool& horizontal, bool& vertical) = 0;
  // The turn at time 0, clockwise degrees.
  virtual int GetRotation() = 0;
};
