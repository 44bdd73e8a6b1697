/*
 * Holds one border of a text item as three settings, enable, colour and size, and turns them into
 * a TextBorderInfo. initSettings builds the settings and stores the offset directly in info_;
 * applyAtTime then evaluates colour and size for a moment and writes them beside it. Presets and
 * setEnabled change the settings and not info_, so a new colour or size reaches info_ at the next
 * applyAtTime.
 */
#include "TextEffect/TextBorderEffect.h"

#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextChildSettingAccess.h"
#include "TextEffect/TextFillInfo.h"
#include "TextEffect/TextPreset.h"
#include "TextEngine/ColorMarkup.h"
#include "Decoder/FrameColorText.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

namespace text_border {
// Positions in the settings list, matching the order of the AddSetting calls in initSettings.
enum Setting { kEnable = 0, kColor = 1, kSize = 2 };
}  // namespace text_border

// Each cast keeps the lowest byte after the shift: 0xFF336699 gives red 0x33, green 0x66, blue
// 0x99 and alpha 0xFF. ToArgb packs the channels back in the same layout.
ColorValue FromArgb(uint32_t c) {
  return ColorValue(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                    static_cast<uint8_t>(c >> 24));
}

uint32_t ToArgb(const ColorValue& c) { return brevanto::PackARGB(c.a, c.r, c.g, c.b); }

}  // namespace

TextBorderEffect::TextBorderEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner)
    : TextChildEffect(std::move(resource), owner), info_(std::make_unique<TextBorderInfo>()) {}

TextBorderEffect::TextBorderEffect(std::shared_ptr<EffectResource> resource, Effect* parent)
    : TextChildEffect(std::move(resource), parent), info_(std::make_unique<TextBorderInfo>()) {}

TextBorderEffect::~TextBorderEffect() = default;

std::shared_ptr<Effect> TextBorderEffect::Clone(MediaAttribute* owner) {
  auto copy = std::make_shared<TextBorderEffect>(GetResource(), owner);
  copy->Copy(SharedFromThis());
  return copy;
}

bool TextBorderEffect::Copy(std::shared_ptr<Effect> source) {
  const bool copied = Effect::Copy(source);
  if (copied) {
    // Copies the contents and not the pointer, so each border keeps its own info. The offset is no
    // setting, so it would be lost without this.
    if (auto border = std::dynamic_pointer_cast<TextBorderEffect>(source)) *info_ = *border->info_;
  }
  return copied;
}

void TextBorderEffect::initSettings(PluginOptions* option, const TimeKey& duration, int n) {
  const auto* border = dynamic_cast<const PluginOptionsTitleBorder*>(option);
  // Stands in when the option is null or of another type, so the defaults of the option type
  // apply.
  const PluginOptionsTitleBorder fallback;
  const PluginOptionsTitleBorder& o = border ? *border : fallback;
  SetVisible(n == 1);
  SetTitle("Border");
  settings.clear();
  // Goes on the end of each setting id, so the number n takes part in telling the borders of one
  // item apart.
  const std::string suffix = IndexSuffix(n);

  auto enable = std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, duration, o.mEnable, nullptr,
                                                      nullptr, nullptr, this);
  enable->SetBaseInfo("border-enable-option-7b92f50c0220" + suffix, "Enable", "");
  enable->SetEffectEnableSetting(true);
  enable->SetVisible(true);
  AddSetting(enable);

  auto colour = std::make_shared<LinearDynamicSetting<ColorValue>>(
      REFERENCE_SOURCE_BLOCK_TIME, duration, FromArgb(ParseColorHex(o.mColor.c_str())), nullptr, nullptr,
      nullptr, this);
  colour->SetBaseInfo("border-color-option-15e1e38c6296" + suffix, "Color", "");
  AddSetting(colour);

  auto size = std::make_shared<LinearDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, duration, o.mSize, 0, 100, 1,
                                                          this);
  size->SetBaseInfo("border-size-option-acdea6d6a9b8" + suffix, "Size", "");
  AddSetting(size);

  info_->offset = {o.mOffX, o.mOffY};
}

void TextBorderEffect::applyAtTime(const TimeKey& time) {
  const auto list = GetSettings();
  // The size check guards the index, and a setting of another type fails the cast. In either case
  // info_ keeps its previous value.
  if (list.size() > text_border::kColor) {
    if (auto colour = std::dynamic_pointer_cast<LinearDynamicSetting<ColorValue>>(list[text_border::kColor]))
      info_->color = ToArgb(colour->GetValue(time));
  }
  if (list.size() > text_border::kSize) {
    if (auto size = std::dynamic_pointer_cast<LinearDynamicSetting<int>>(list[text_border::kSize]))
      info_->size = size->GetValue(time);
  }
}

bool TextBorderEffect::isEnabled() { return getSettingValueAtTime<bool>(*this, TimeKey(0.0), text_border::kEnable); }

void TextBorderEffect::setEnabled(bool enabled) {
  setSettingValueAtTime<bool>(*this, enabled, TimeKey(0.0), text_border::kEnable);
}

uint32_t TextBorderEffect::ColorAtTime(const TimeKey& time) {
  return ToArgb(getSettingValueAtTime<ColorValue>(*this, time, text_border::kColor));
}

int TextBorderEffect::SizeAtTime(const TimeKey& time) { return getSettingValueAtTime<int>(*this, time, text_border::kSize); }

void TextBorderEffect::ApplyPreset(bool enabled, const std::string& colour, int size) {
  setEnabled(enabled);
  SetPresetValues(ParseColorHex(colour.c_str()), size);
}

// The time is ignored: the values are written at time 0 and hold for the whole duration. A null
// part changes nothing.
void TextBorderEffect::ApplyPreset(TextPresetBorder* part, const TimeKey&) {
  if (part) ApplyPreset(part->enabled(), part->color(), part->size());
}

void TextBorderEffect::SetPresetValues(uint32_t colour, int size) {
  const auto list = GetSettings();
  if (list.size() < 2) return;
  // Keys left on any written setting would override the preset's value away from time 0.
  for (const auto& setting : list) setting->RemoveAllKeyTime();
  setSettingValueAtTime<ColorValue>(*this, FromArgb(colour), TimeKey(0.0), text_border::kColor);
  setSettingValueAtTime<int>(*this, size, TimeKey(0.0), text_border::kSize);
}
