#pragma once
// MaskBlockEffect: what the mask effect and its shapes share: whether the effect is the main one
// (the mask an effect holds) or one shape of it, a colour that tells the shapes of one mask
// apart, and the mask's display name ("Mask 1"), kept apart from the effect's unique name so
// that controls still find the effect by the latter.
//
// Colours made here (RandomColor, PaletteColor) carry components from 0 to 255.
// Threads: the fields are set on the editing thread; renderers do not read them.

#include <memory>
#include <string>

#include "Base/ColorF.h"
#include "MaskEffect/VideoMaskEffect.h"

class MaskBlockEffect : public VideoMaskEffect {
 public:
  // Owner form: colour white (1, 1, 1).
  MaskBlockEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute, bool isMain);
  // Parent form: a random colour.
  MaskBlockEffect(std::shared_ptr<EffectResource> resource, Effect* parentEffect, bool isMain);
  ~MaskBlockEffect() override;

  bool IsMain() const { return isMain_; }
  const ColorF& Color() const { return color_; }
  void SetColor(const ColorF& color) { color_ = color; }
  const std::string& GetNameRef() const { return maskName_; }
  void SetName(const std::string& name) { maskName_ = name; }

 private:
  bool isMain_;
  ColorF color_;
  std::string maskName_;
};
