#pragma once
// TextShadowEffect: a shadow layer of a text item. It keeps the shadow's switch, colour, blur,
// distance, angle and strength as settings (saved, copied and taken from style presets with the
// item) and the values of the last applied time, and paints nothing itself.
// Settings: 0 "shadow-enable-opt-06293a71a1c6", 1 "shadow-color-option-474f2b40238f" (ColorValue),
// 2 "shadow-blur-option-3f0d073c4b78" (int 0..100), 3 "shadow-dist-option-ac45cdfeb84f"
// (ValueKey 0..999), 4 "shadow-angle-option-94c1c89fcdd1" (Angle), 5 "shadow-size-option-dflghk"
// (int 0..100), keyframed but the switch, each followed by the layer's suffix.
// Threads: none of its own; the text item applies it under its lock.

#include <cstdint>
#include <memory>
#include <string>

#include "TextEngine/TextGeometry.h"
#include "TextEffect/TextRenderEffect.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

class TextPresetShadow;

struct TextShadowInfo {
  brevanto::Point offset;  // angle 0 points along +y, 90 along +x
  uint32_t color = 0xFFFFFFFFu;
  float strength = 0;
  float blur = 0;
  int32_t type = 0;  // the option's, never changed
};

class TextShadowEffect : public TextChildEffect {
 public:
  TextShadowEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner);
  TextShadowEffect(std::shared_ptr<EffectResource> resource, Effect* parent);
  ~TextShadowEffect() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override;
  bool Copy(std::shared_ptr<Effect> source) override;

  // option: a PluginOptionsTitleShadow; n: the shadow's number among the item's shadows, from 1.
  void initSettings(PluginOptions* option, const TimeKey& duration, int n) override;
  void applyAtTime(const TimeKey& time) override;
  void draw(const TextDrawState&) override {}
  bool isEnabled() override;
  void setEnabled(bool enabled) override;

  uint32_t ColorAtTime(const TimeKey& time);
  int BlurAtTime(const TimeKey& time);
  // The stored distance and angle, without the quarter turn applyAtTime gives the record.
  Offset OffsetAtTime(const TimeKey& time);
  int StrengthAtTime(const TimeKey& time);
  // A style preset's shadow part (its type is not applied): the switch, then the values at time
  // 0 with every key of the six settings dropped.
  void ApplyPreset(bool enabled, const std::string& colour, float blur, float distance, float angle, float expand);
  // A preset record's shadow part (null: nothing); written at time 0 whatever the time.
  void ApplyPreset(TextPresetShadow* part, const TimeKey& time);
  void SetPresetValues(uint32_t colour, int blur, float distance, float angle, int strength);

  const TextShadowInfo& Info() const { return *info_; }

 private:
  std::unique_ptr<TextShadowInfo> info_;
};
