#pragma once
// EffectPresetLoader: the preset loader of one effect kind in one media attribute kind,
// registered under "<attribute kind>/<resource uuid>"; its items are EffectPresets.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributePresetLoader.h"

class EffectResource;

class EffectPresetLoader : public AttributePresetLoader {
 public:
  EffectPresetLoader(const std::string& name, const std::string& builtinRoot, const std::string& userRoot,
                     const std::string& key);
  ~EffectPresetLoader() override;

  std::unique_ptr<PluginItem> NewItem() override;
};

// folder + "/" + name without a second separator; empty for an empty folder.
std::string JoinPresetPath(const std::string& folder, const std::string& name);

// Registers and loads the loader of an effect kind without an effect at hand. Nothing for a
// null resource, an attribute kind other than "VideoAttribute", "AudioAttribute",
// "TextAttribute" or "EffectAttribute", a resource uuid that could lead out of the preset
// folders, a key registered already, or an empty string.
void RegisterEffectPresetLoader(const std::string& name, const std::string& builtinRoot, const std::string& userRoot,
                                const std::string& attributeKind, const std::shared_ptr<EffectResource>& resource);
