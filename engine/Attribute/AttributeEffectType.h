#pragma once
// The keys of a media attribute's effect lists, in the order every walk over all lists takes.

#include <cstdint>

enum AttributeEffectType : int32_t {
  kAttributeEffectBase = 0,       // the resource's own processing effects, fixed order
  kAttributeEffectAdded = 1,      // effects the user adds, removes and moves
  kAttributeEffectMask = 2,       // the mask effect
  kAttributeEffectReserved = 3,   // empty in every resource
  kAttributeEffectTransform = 4,  // the transform effect
  kAttributeEffectComposite = 5,  // background, then blender
};
