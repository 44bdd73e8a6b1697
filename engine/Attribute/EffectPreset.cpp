/*
 * Stores the uuid and destroys setting presets where SettingPreset is complete.
 */
#include "Attribute/EffectPreset.h"

#include "Attribute/SettingPreset.h"

EffectPreset::EffectPreset(const std::string& uuid) { mUuid = uuid; }

EffectPreset::~EffectPreset() = default;
