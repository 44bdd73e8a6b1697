// The preset members of EffectSettingBase: the setting's loader, its items, making and saving
// a preset of the current value, and applying one.

#include "plugin_base/EffectSettingBase.h"

#include <memory>
#include <mutex>

#include "Attribute/BlockAttribute/AttributePreset.h"
#include "Attribute/Effect.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/SettingPresetLoader.h"
#include "Base/StringUtils.h"
#include "PluginManager/PluginLoad.h"
#include "plugin_base/PresetInfo.h"

std::string EffectSettingBase::GetPresetKey() {
  std::shared_ptr<MediaAttribute> attribute = GetMediaAttribute();
  std::shared_ptr<Effect> effect = GetEffect();
  if (!attribute || !effect) return std::string();
  const std::string parts[] = {attribute->GetName(), effect->GetResourceName(), GetId()};
  // The key becomes a sub-folder of the preset folders: no part may climb out of them.
  for (const std::string& part : parts) {
    // "." climbs nowhere, but it would fold the key into the level above it.
    if (!IsPluginFileName(part) || part == ".") return std::string();
  }
  return parts[0] + "/" + parts[1] + "/" + parts[2];
}

AttributePresetLoader* EffectSettingBase::GetPresetLoader(const std::string& language,
                                                          const std::string& builtinFolder,
                                                          const std::string& userFolder) {
  if (!IsPresetEnabled()) return nullptr;
  const std::string key = GetPresetKey();
  if (key.empty()) return nullptr;
  if (AttributePresetLoader* loader = AttributePresetLoader::GetLoader(key)) return loader;
  if (language.empty() || builtinFolder.empty() || userFolder.empty()) return nullptr;
  return AttributePresetLoader::RegisterLoader(
      key, std::make_unique<SettingPresetLoader>(language, builtinFolder, userFolder, key));
}

PluginItemRoot* EffectSettingBase::GetPresetRoot(const std::string& language, const std::string& builtinFolder,
                                                 const std::string& userFolder) {
  AttributePresetLoader* loader = GetPresetLoader(language, builtinFolder, userFolder);
  return loader ? loader->GetRoot() : nullptr;
}

AttributePreset* EffectSettingBase::CreatePreset(const PresetInfo& info) {
  auto preset = std::make_unique<AttributePreset>();
  preset->mUuid = GenerateUUID();
  preset->mName = GetId();
  PresetInfo range = info;  // PresetSerialize may move the range
  rapidjson::Value value = PresetSerialize(preset->GetDocument(), range);
  preset->SetValue(value);
  return preset.release();
}

bool EffectSettingBase::SavePreset(const std::string& title, const std::string& icon, const PresetInfo& info,
                                   const std::string& category, const std::string& name) {
  AttributePresetLoader* loader = GetPresetLoader(std::string(), std::string(), std::string());
  if (!loader) return false;
  auto preset = std::make_unique<AttributePreset>();
  preset->mUuid = GenerateUUID();
  preset->mTitle = title;
  preset->mIcon = icon;
  PresetInfo range = info;
  rapidjson::Value value = PresetSerialize(preset->GetDocument(), range);
  preset->SetValue(value);
  return loader->SavePresetItem(preset.release(), category, name);
}

bool EffectSettingBase::ApplyPreset(AttributePreset* preset, const TimeKey& start, const TimeKey& end) {
  if (preset == nullptr) return false;
  bool applied = true;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    try {
      PresetUnserialize(preset->GetValue(), start, end);
    } catch (...) {  // any failed read is a refused preset, whatever threw
      applied = false;
    }
  }
  AfterLockedEdit();
  return applied;
}
