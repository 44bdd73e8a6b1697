#pragma once
// TextCharEffect: a colour layer of a text item; it paints the laid-out glyphs and underlines.
// A layer made from a "main" colours option follows the characters: it has no settings, paints
// each glyph and underline in its character's own colour, or with the item's own gradient or
// picture when the item's colouring asks for one. Any other layer holds one pattern setting
// ("char-color-option-9b4233eadde9" and its suffix) and paints its gradient or picture, widened
// by the option's stroke width and moved by its offset (x right, y up).
// Gradients are laid out line by line: each line runs the whole stop range. A picture is
// stretched over the text box and shows through the glyphs.
// Threads: none of its own; the text item applies and draws it under its lock.

#include <memory>
#include <string>

#include "TextEffect/TextFillInfo.h"
#include "TextEffect/TextRenderEffect.h"
#include "plugin_base/TitleColor.h"

class TextPresetAttris;

class TextCharEffect : public TextChildEffect {
 public:
  TextCharEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner);
  TextCharEffect(std::shared_ptr<EffectResource> resource, Effect* parent);
  ~TextCharEffect() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The Effect operations, then the other layer's fill record.
  bool Copy(std::shared_ptr<Effect> source) override;
  bool ValueCopy(std::shared_ptr<Effect> source, std::shared_ptr<IBlockDuration> sourceDuration) override;

  // option: a PluginOptionsTitleColors; n: the layer's number among the item's colour layers.
  void initSettings(PluginOptions* option, const TimeKey& duration, int n) override;
  void applyAtTime(const TimeKey& time) override;
  void draw(const TextDrawState& state) override;
  bool followsBaseChars() override { return info_->follow; }
  // The item's own colouring and texture, handed to its first following layer before drawing.
  void applyBaseChars(const TitleData& chars, const std::string& texturePath) override;

  TitlePattern PatternAtTime(const TimeKey& time);
  // A style preset's colouring, written into the pattern setting (kept for the next frames);
  // the layer's picture stays.
  void ApplyPreset(int ctype, const std::string& gradient, float angle);
  // A preset record's colour part (null: nothing).
  void ApplyPreset(TextPresetAttris* part, const TimeKey& time);
  void SetFillFromPattern(const TitlePattern& pattern);

  const TextFillInfo& Info() const { return *info_; }

 private:
  void DrawCharGlyphs(const TextDrawState& state);
  void DrawCharOutlines(const TextDrawState& state);
  void DrawCharUnderlines(const TextDrawState& state);
  void DrawFillStrokes(const TextDrawState& state);
  void DrawFillGlyphs(const TextDrawState& state);
  void DrawFillUnderlines(const TextDrawState& state);
  void DrawTexture(const TextDrawState& state);

  std::unique_ptr<TextFillInfo> info_;
};
