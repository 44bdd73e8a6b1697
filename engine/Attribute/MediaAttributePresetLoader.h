#pragma once
// MediaAttributePresetLoader: the preset loader of a media attribute kind in one preset folder,
// registered under "<folder>/<attribute name>"; its items are MediaAttributePresets.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributePresetLoader.h"

class MediaAttributePresetLoader : public AttributePresetLoader {
 public:
  MediaAttributePresetLoader(const std::string& name, const std::string& builtinRoot, const std::string& userRoot,
                             const std::string& key);
  ~MediaAttributePresetLoader() override;

  std::unique_ptr<PluginItem> NewItem() override;
};
