#pragma once
// EffectPreset: the saved values of all settings of one effect kind. Its name is the effect's
// resource uuid (it applies only to effects of that kind); its value is an object with one
// member per setting id holding that setting's preset form. The per-setting presets are made
// from the value on the first application and kept.
//
// Threads: the editing thread only.

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/AttributePreset.h"

class SettingPreset;

class EffectPreset : public AttributePreset {
 public:
  explicit EffectPreset(const std::string& uuid);
  ~EffectPreset() override;

  std::vector<std::unique_ptr<SettingPreset>>& GetSettingPresets() { return settingPresets; }

 private:
  std::vector<std::unique_ptr<SettingPreset>> settingPresets;
};
