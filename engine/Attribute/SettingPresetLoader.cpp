/*
 * Forwards the language and folders unchanged to AttributePresetLoader and supplies the concrete
 * preset type through NewItem, whose result belongs to the caller.
 */
#include "Attribute/SettingPresetLoader.h"

#include "Attribute/SettingPreset.h"

SettingPresetLoader::SettingPresetLoader(const std::string& language, const std::string& builtinBase,
                                         const std::string& userBase, const std::string& subFolder)
    : AttributePresetLoader(language, builtinBase, userBase, subFolder) {}

SettingPresetLoader::~SettingPresetLoader() = default;

std::unique_ptr<PluginItem> SettingPresetLoader::NewItem() { return std::make_unique<SettingPreset>(std::string()); }
