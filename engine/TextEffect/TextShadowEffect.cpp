/*
 * Holds one shadow layer as a list of six settings plus a plain record of values for the last
 * applied time. initSettings fills the list from a title option in a fixed order, and the other
 * methods reach a setting by its position in that order. applyAtTime evaluates the settings and
 * writes the results into the record that Info() hands out. Presets and setEnabled write to the
 * settings alone, so the record follows them only at the next applyAtTime. Copy leaves the
 * settings to the base class and copies the record itself.
 */
#include "TextEffect/TextShadowEffect.h"

#include "Decoder/FrameColorText.h"
#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextChildSettingAccess.h"
#include "TextEffect/TextFillInfo.h"
#include "TextEffect/TextPreset.h"
#include "TextEngine/ColorMarkup.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

namespace text_shadow {
// Positions in the settings list. They must match the order of the AddSetting calls in
// initSettings; a setting inserted there in the middle would shift those behind it.
enum Setting { kEnable = 0, kColor = 1, kBlur = 2, kDistance = 3, kAngle = 4, kStrength = 5 };
}  // namespace text_shadow

// Unpacks 0xAARRGGBB. Each cast keeps the low byte of the shifted value, so 0x80FF4000 gives red
// 255, green 64, blue 0 and alpha 128.
ColorValue FromArgb(uint32_t c) {
  return ColorValue(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                    static_cast<uint8_t>(c >> 24));
}

uint32_t ToArgb(const ColorValue& c) { return brevanto::PackARGB(c.a, c.r, c.g, c.b); }

// Gives null both for a position past the end and for a setting of another type, so applyAtTime
// can leave that value of the record as it was.
template <typename S>
std::shared_ptr<S> At(const std::vector<std::shared_ptr<EffectSettingBase>>& list, size_t index) {
  return index < list.size() ? std::dynamic_pointer_cast<S>(list[index]) : nullptr;
}

}  // namespace

TextShadowEffect::TextShadowEffect(std::shared_ptr<EffectResource> resource, MediaAttribute* owner)
    : TextChildEffect(std::move(resource), owner), info_(std::make_unique<TextShadowInfo>()) {}

TextShadowEffect::TextShadowEffect(std::shared_ptr<EffectResource> resource, Effect* parent)
    : TextChildEffect(std::move(resource), parent), info_(std::make_unique<TextShadowInfo>()) {}

TextShadowEffect::~TextShadowEffect() = default;

std::shared_ptr<Effect> TextShadowEffect::Clone(MediaAttribute* owner) {
  auto copy = std::make_shared<TextShadowEffect>(GetResource(), owner);
  copy->Copy(SharedFromThis());
  return copy;
}

bool TextShadowEffect::Copy(std::shared_ptr<Effect> source) {
  const bool copied = Effect::Copy(source);
  if (copied) {
    // Copied by value, so the two effects keep separate records. A source of another kind leaves
    // this record alone, while the result still reports the base copy.
    if (auto shadow = std::dynamic_pointer_cast<TextShadowEffect>(source)) *info_ = *shadow->info_;
  }
  return copied;
}

void TextShadowEffect::initSettings(PluginOptions* option, const TimeKey& duration, int n) {
  // A null option, or one of another kind, falls back to a default-constructed shadow option.
  const auto* shadow = dynamic_cast<const PluginOptionsTitleShadow*>(option);
  const PluginOptionsTitleShadow fallback;
  const PluginOptionsTitleShadow& o = shadow ? *shadow : fallback;
  // Only layer 1 is made visible here. The same number makes the suffix that keeps the setting
  // names of several layers apart.
  SetVisible(n == 1);
  SetTitle("Shadow");
  // Without this a second call would append six more settings behind the old ones, and the fixed
  // positions would still find the old ones.
  settings.clear();
  const std::string suffix = IndexSuffix(n);
  // The option holds the shadow as x and y, the settings hold distance and angle, so the point is
  // converted to polar form.
  const Offset offset = Offset::FromPoint(o.mOffX, o.mOffY);

  auto enable = std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, duration, o.mEnable, nullptr,
                                                      nullptr, nullptr, this);
  enable->SetBaseInfo("shadow-enable-opt-06293a71a1c6" + suffix, "Enable", "");
  enable->SetEffectEnableSetting(true);
  enable->SetVisible(true);
  AddSetting(enable);

  auto colour = std::make_shared<LinearDynamicSetting<ColorValue>>(
      REFERENCE_SOURCE_BLOCK_TIME, duration, FromArgb(ParseColorHex(o.mColor.c_str())), nullptr, nullptr, nullptr,
      this);
  colour->SetBaseInfo("shadow-color-option-474f2b40238f" + suffix, "Color", "");
  AddSetting(colour);

  // The setting is whole-numbered: the cast drops the fraction, so a blur of 12.7 starts as 12.
  // Strength is cut the same way below.
  auto blur = std::make_shared<LinearDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, duration,
                                                          static_cast<int>(o.mBlur), 0, 100, 1, this);
  blur->SetBaseInfo("shadow-blur-option-3f0d073c4b78" + suffix, "Blur", "");
  AddSetting(blur);

  auto distance = std::make_shared<LinearDynamicSetting<ValueKey>>(
      REFERENCE_SOURCE_BLOCK_TIME, duration, ValueKey(static_cast<double>(offset.dist)), ValueKey(0.0),
      ValueKey(999.0), ValueKey(0.001), this);
  distance->SetBaseInfo("shadow-dist-option-ac45cdfeb84f" + suffix, "Distance", "");
  AddSetting(distance);

  auto angle = std::make_shared<LinearDynamicSetting<Angle>>(REFERENCE_SOURCE_BLOCK_TIME, duration,
                                                             Angle(offset.angle), nullptr, nullptr,
                                                             std::make_shared<const Angle>(0.001f), this);
  angle->SetBaseInfo("shadow-angle-option-94c1c89fcdd1" + suffix, "Angle", "");
  AddSetting(angle);

  auto strength = std::make_shared<LinearDynamicSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, duration,
                                                              static_cast<int>(o.mExpand), 0, 100, 1, this);
  strength->SetBaseInfo("shadow-size-option-dflghk" + suffix, "Strength", "");
  AddSetting(strength);

  // The record takes these from the option unrounded. Its colour and blur are first written by
  // applyAtTime, and nothing later in this class writes the type except Copy.
  info_->strength = o.mExpand;
  info_->type = o.mShadowType;
  info_->offset = {o.mOffX, o.mOffY};
}

void TextShadowEffect::applyAtTime(const TimeKey& time) {
  const auto list = GetSettings();
  if (auto colour = At<LinearDynamicSetting<ColorValue>>(list, text_shadow::kColor)) info_->color = ToArgb(colour->GetValue(time));
  if (auto blur = At<LinearDynamicSetting<int>>(list, text_shadow::kBlur)) info_->blur = static_cast<float>(blur->GetValue(time));
  auto distance = At<LinearDynamicSetting<ValueKey>>(list, text_shadow::kDistance);
  auto angle = At<LinearDynamicSetting<Angle>>(list, text_shadow::kAngle);
  // The offset needs both parts; with either one missing the previous offset stays.
  if (distance && angle) {
    const float d = distance->GetValue(time).ToFloat();
    // The quarter turn and the negated x make angle 0 point along +y and 90 along +x. For distance
    // 10 and angle 90 the polar angle is 180, which gives (-10, 0), and negating x gives (10, 0).
    const PairF p = Offset(d, angle->GetValue(time).angle + 90.0f).ToPoint();
    info_->offset = {-p.x.ToFloat(), p.y.ToFloat()};
  }
  if (auto strength = At<LinearDynamicSetting<int>>(list, text_shadow::kStrength))
    info_->strength = static_cast<float>(strength->GetValue(time));
}

// The switch is not keyframed, so time 0 stands for the whole duration; setEnabled writes at the
// same time.
bool TextShadowEffect::isEnabled() { return getSettingValueAtTime<bool>(*this, TimeKey(0.0), text_shadow::kEnable); }

void TextShadowEffect::setEnabled(bool enabled) {
  setSettingValueAtTime<bool>(*this, enabled, TimeKey(0.0), text_shadow::kEnable);
}

uint32_t TextShadowEffect::ColorAtTime(const TimeKey& time) {
  return ToArgb(getSettingValueAtTime<ColorValue>(*this, time, text_shadow::kColor));
}

int TextShadowEffect::BlurAtTime(const TimeKey& time) { return getSettingValueAtTime<int>(*this, time, text_shadow::kBlur); }

Offset TextShadowEffect::OffsetAtTime(const TimeKey& time) {
  return Offset(getSettingValueAtTime<ValueKey>(*this, time, text_shadow::kDistance).ToFloat(),
                getSettingValueAtTime<Angle>(*this, time, text_shadow::kAngle).angle);
}

int TextShadowEffect::StrengthAtTime(const TimeKey& time) {
  return getSettingValueAtTime<int>(*this, time, text_shadow::kStrength);
}

void TextShadowEffect::ApplyPreset(bool enabled, const std::string& colour, float blur, float distance, float angle,
                                   float expand) {
  setEnabled(enabled);
  // Blur and expand lose their fraction here, while distance and angle keep theirs.
  SetPresetValues(ParseColorHex(colour.c_str()), static_cast<int>(blur), distance, angle, static_cast<int>(expand));
}

void TextShadowEffect::ApplyPreset(TextPresetShadow* part, const TimeKey&) {
  if (part) ApplyPreset(part->enabled(), part->color(), part->blur(), part->distance(), part->angle(), part->expand());
}

void TextShadowEffect::SetPresetValues(uint32_t colour, int blur, float distance, float angle, int strength) {
  const auto list = GetSettings();
  if (list.size() < 4) return;
  // Keys left on any written setting would override the preset's value away from time 0.
  for (const auto& setting : list) setting->RemoveAllKeyTime();
  setSettingValueAtTime<ColorValue>(*this, FromArgb(colour), TimeKey(0.0), text_shadow::kColor);
  setSettingValueAtTime<int>(*this, blur, TimeKey(0.0), text_shadow::kBlur);
  setSettingValueAtTime<ValueKey>(*this, ValueKey(static_cast<double>(distance)), TimeKey(0.0), text_shadow::kDistance);
  setSettingValueAtTime<Angle>(*this, Angle(angle), TimeKey(0.0), text_shadow::kAngle);
  setSettingValueAtTime<int>(*this, strength, TimeKey(0.0), text_shadow::kStrength);
}
