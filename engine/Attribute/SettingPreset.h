#pragma once
// SettingPreset: a saved value of one setting, applied again through the setting's
// ApplyPreset. Everything but the constructor is AttributePreset's.

#include <string>

#include "Attribute/BlockAttribute/AttributePreset.h"

class SettingPreset : public AttributePreset {
 public:
  explicit SettingPreset(const std::string& uuid);
  ~SettingPreset() override;
};
