/*
 * Keeps the ids, titles and limits of the angle settings in one table and turns a table entry, or
 * a plug-in option, into a setting object. FindAngleSettingEntry looks an id up, and the entry it
 * finds can go to CreateAngleSetting together with that id. Plug-in options skip the table and
 * bring their own limits.
 */
#include "VideoBlockBaseEffect/effects/Cropper/AngleSettings.h"

#include <cstdio>

#include "Base/LogSink.h"
#include "PluginManager/PluginOptions.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

constexpr const char* kShadowPrefix = "shadow-angle-option-94c1c89fcdd1";

// An empty optional becomes a null pointer, which keeps "no limit" distinct from a limit of 0
// degrees.
std::shared_ptr<const Angle> AngleBound(const std::optional<float>& value) {
  return value ? std::make_shared<const Angle>(*value) : nullptr;
}

}  // namespace

const std::vector<AngleSettingEntry>& AngleSettingEntries() {
  // The text shadow entry has to stay last, because FindAngleSettingEntry returns back() for
  // suffixed shadow ids. The list is built once on first use and lives until the program ends, so
  // pointers to its entries stay valid.
  static const std::vector<AngleSettingEntry> entries = {
      {"Crop_Rotate", "", "", std::nullopt, std::nullopt, std::nullopt},
      {"sticker-angle-option", "text_sticker", "Angle", -3600.0f, 3600.0f, 0.01f},
      {"shape-shadow-angle", "text_shape", "Angle", std::nullopt, std::nullopt, 0.001f},
      {"bkgrd-offagl-option", "text_traditional", "Angle", std::nullopt, std::nullopt, 0.001f},
      {kShadowPrefix, "", "Angle", std::nullopt, std::nullopt, 0.001f},
  };
  return entries;
}

const AngleSettingEntry* FindAngleSettingEntry(const std::string& id) {
  for (const AngleSettingEntry& entry : AngleSettingEntries()) {
    if (entry.id == id) return &entry;
  }
  const std::string shadow = std::string(kShadowPrefix) + "-idx";
  // The size test demands at least one character after "-idx": the prefix followed by "-idx3"
  // finds the shadow entry, while an id that stops at "-idx" finds nothing.
  if (id.size() > shadow.size() && id.compare(0, shadow.size(), shadow) == 0) return &AngleSettingEntries().back();
  return nullptr;
}

std::string ShadowAngleSettingId(int index) {
  // Room for "-idx" (4), the longest 32-bit int (11, as in -2147483648) and the ending zero, 16
  // bytes in all.
  char suffix[32];
  std::snprintf(suffix, sizeof(suffix), "-idx%d", index);
  return std::string(kShadowPrefix) + suffix;
}

std::shared_ptr<EffectSettingBase> CreateAngleSetting(const AngleSettingEntry& entry, const std::string& id,
                                                      TIME_REFERENCE timeReference, const TimeKey& duration,
                                                      float defaultValue, Effect* owner) {
  auto setting = std::make_shared<LinearDynamicSetting<Angle>>(timeReference, duration, Angle(defaultValue),
                                                               AngleBound(entry.minimum), AngleBound(entry.maximum),
                                                               AngleBound(entry.precision), owner);
  // The id comes from the caller, since the shadow entry's own id is just the prefix its settings
  // share.
  setting->SetBaseInfo(id, entry.title, "");
  return setting;
}

std::shared_ptr<EffectSettingBase> CreateAngleSettingFromOption(const PluginOptionsAngle& option,
                                                                TIME_REFERENCE timeReference,
                                                                const TimeKey& duration, Effect* owner) {
  if (option.mUuid.empty()) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "angle option \"%s\" has no uuid; no setting made", option.mTitle.c_str());
    return nullptr;
  }
  const Angle value(option.mDefault);
  auto minimum = std::make_shared<const Angle>(option.mMin);
  auto maximum = std::make_shared<const Angle>(option.mMax);
  auto step = std::make_shared<const Angle>(option.mStep);
  std::shared_ptr<EffectSettingBase> setting;
  if (option.mAnimate) {
    setting = std::make_shared<LinearDynamicSetting<Angle>>(timeReference, duration, value, minimum, maximum, step,
                                                            owner);
  } else {
    setting = std::make_shared<EffectSetting<Angle>>(timeReference, duration, value, minimum, maximum, step, owner);
  }
  setting->SetBaseInfo(option.mUuid, option.mTitle, "");
  setting->SetUniformName(option.mLocation);
  setting->SetVisible(option.mEditable);
  return setting;
}
