#pragma once
// TextBorderEffect: a border layer of a text item. It keeps the border's switch, colour and size
// as settings (saved, copied and taken from style presets with the item) and the values of the
// last applied time, and paints nothing itself.
// Settings: 0 "border-enable-option-7b92f50c0220", 1 "border-color-option-15e1e38c6296" (ColorValue,
// keyframed), 2 "border-size-option-acdea6d6a9b8" (int 0..100, keyframed), each id followed by
// the layer's suffix ("-idx1" for the first border of the item, which alone is listed).
// Threads: none of its own; the text item applies it under its lock.

#include <cstdint>
#include <memory>
#include <string>

#include "TextEngine/TextGeometry.h"
#include "TextEffect/TextRenderEffect.h"

class TextPresetBorder;

struct TextBorderInfo {
  brevanto::Point offset;
  uint32_t color = 0xFF000000u;  // ARGB at the last applied time
  int32_t size = 2;
};

class TextBorderEffect : public TextChildEffect {
 public:
  TextBorderEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner);
  TextBorderEffect(std::shared_ptr<EffectResource> resource, Effect* parent);
  ~TextBorderEffect() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  // The Effect copy, then the other border's record.
  bool Copy(std::shared_ptr<Effect> source) override;

  // option: a PluginOptionsTitleBorder; n: the border's number among the item's borders, from 1.
  void initSettings(PluginOptions* option, const TimeKey& duration, int n) override;
  void applyAtTime(const TimeKey& time) override;
  void draw(const TextDrawState&) override {}
  // Setting 0 at time 0.
  bool isEnabled() override;
  void setEnabled(bool enabled) override;

  uint32_t ColorAtTime(const TimeKey& time);
  int SizeAtTime(const TimeKey& time);
  // A style preset's border part: the switch, then colour ("#AARRGGBB") and size at time 0 with
  // every key of the three settings dropped, so no key elsewhere hides the preset.
  void ApplyPreset(bool enabled, const std::string& colour, int size);
  // A preset record's border part (null: nothing); written at time 0 whatever the time.
  void ApplyPreset(TextPresetBorder* part, const TimeKey& time);
  void SetPresetValues(uint32_t colour, int size);

  const TextBorderInfo& Info() const { return *info_; }

 private:
  std::unique_ptr<TextBorderInfo> info_;
};
