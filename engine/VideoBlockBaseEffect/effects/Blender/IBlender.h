#pragma once
// The settings and mask switch of the blend effect, for whoever reaches it through Effect.

#include <memory>

#include "Attribute/VideoEffect.h"

class ValueKey;
template <typename T>
class EffectSetting;

enum BLEND_MODE {
  BLEND_NORMAL = 0,
  BLEND_DARKEN = 1,
  BLEND_MULTIPLY = 2,
  BLEND_COLOR_BURN = 3,
  BLEND_LINEAR_BURN = 4,
  BLEND_LIGHTEN = 5,
  BLEND_SCREEN = 6,
  BLEND_COLOR_DODGE = 7,
  BLEND_LINEAR_DODGE = 8,
  BLEND_OVERLAY = 9,
  BLEND_SOFT_LIGHT = 10,
  BLEND_HARD_LIGHT = 11,
  BLEND_VIVID_LIGHT = 12,
  BLEND_LINEAR_LIGHT = 13,
  BLEND_PIN_LIGHT = 14,
  BLEND_HARD_MIX = 15,
  BLEND_DIFFERENCE = 16,
  BLEND_EXCLUSION = 17,
  BLEND_SUBTRACT = 18,
  BLEND_DIVIDE = 19,
  BLEND_HUE = 20,
  BLEND_SATURATION = 21,
  BLEND_COLOR = 22,
  BLEND_LUMINOSITY = 23,
  BLEND_SIMPLE_ADD = 24,
};

class IBlender : public VideoEffect {
 public:
  using VideoEffect::VideoEffect;

  // "BlenderMode": a BLEND_MODE, keyed values held until the next key, any integer accepted
  // (unknown ones blend as normal).
  virtual std::shared_ptr<EffectSetting<int>> GetModeSetting() = 0;
  // "BlenderOpacity": 0..1, interpolated between keys.
  virtual std::shared_ptr<EffectSetting<ValueKey>> GetOpacitySetting() = 0;
  // With mask mode on, the layer's alpha (inverted when reverse) masks the picture beneath
  // instead of being blended over it. Neither flag is saved or cloned.
  virtual void SetMaskMode(bool maskMode, bool reverseMask) = 0;
};
