#pragma once
// TextHolderEffect: the base of the text parts that hold settings and draw nothing themselves
// (the base information and the background, which draws through its own override).

#include <memory>

#include "TextEffect/TextRenderEffect.h"

class TextHolderEffect : public TextChildEffect {
 public:
  TextHolderEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner)
      : TextChildEffect(std::move(resource), owner) {}
  TextHolderEffect(std::shared_ptr<EffectResource> resource, Effect* parent)
      : TextChildEffect(std::move(resource), parent) {}
  ~TextHolderEffect() override = default;

  void initSettings(PluginOptions*, const TimeKey&, int) override {}
  void applyAtTime(const TimeKey&) override {}
  void draw(const TextDrawState&) override {}
};
