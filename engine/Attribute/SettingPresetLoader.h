#pragma once
// SettingPresetLoader: the loader of one setting's presets; its items are SettingPresets.
// EffectSettingBase::GetPresetLoader makes and registers it under the setting's preset key.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributePresetLoader.h"

class SettingPresetLoader : public AttributePresetLoader {
 public:
  // The folders are builtinBase/subFolder and userBase/subFolder (JoinPresetFolder).
  SettingPresetLoader(const std::string& language, const std::string& builtinBase, const std::string& userBase,
                      const std::string& subFolder);
  ~SettingPresetLoader() override;

  // A SettingPreset with an empty uuid, for the loader to fill from an entity file.
  std::unique_ptr<PluginItem> NewItem() override;
};
