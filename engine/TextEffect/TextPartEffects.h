#pragma once
// The text part module's entry points: the part effects (base information, colour, border,
// shadow and background layers) registered as the makers of the text item's child kinds, and
// the text style presets made from and applied to items of these parts.

#include "TextEffect/TextPresetApply.h"

class TextBaseInfoEffect;
class TextBkgrdEffect;
class TextBorderEffect;
class TextCharEffect;
class TextShadowEffect;

// Called once at set-up, before the first text item makes its children.
void RegisterTextPartEffects();

// Compiled once, in TextPartEffects.cpp.
using TextPresets = TextPresetApplier<TextBaseInfoEffect, TextCharEffect, TextBorderEffect, TextShadowEffect,
                                      TextBkgrdEffect>;
extern template struct TextPresetApplier<TextBaseInfoEffect, TextCharEffect, TextBorderEffect, TextShadowEffect,
                                         TextBkgrdEffect>;
