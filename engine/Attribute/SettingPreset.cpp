/*
 * Stores the uuid in the inherited mUuid field and nothing more.
 */
#include "Attribute/SettingPreset.h"

SettingPreset::SettingPreset(const std::string& uuid) { mUuid = uuid; }

SettingPreset::~SettingPreset() = default;
