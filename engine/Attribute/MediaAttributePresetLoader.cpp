#include "Attribute/MediaAttributePresetLoader.h"

#include "Attribute/MediaAttributePreset.h"

MediaAttributePresetLoader::MediaAttributePresetLoader(const std::string& name, const std::string& builtinRoot,
                                                       const std::string& userRoot, const std::string& key)
    : AttributePresetLoader(name, builtinRoot, userRoot, key) {}

MediaAttributePresetLoader::~MediaAttributePresetLoader() = default;

std::unique_ptr<PluginItem> MediaAttributePresetLoader::NewItem() { return std::make_unique<MediaAttributePreset>(); }
