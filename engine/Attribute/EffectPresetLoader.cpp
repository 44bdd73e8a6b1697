/*
 * Supplies preset items that start without a uuid and registers one loader per attribute kind and
 * resource uuid; unusable arguments end the registration silently before anything is created.
 */
#include "Attribute/EffectPresetLoader.h"

#include "Attribute/EffectPreset.h"
#include "Decoder/EffectResource.h"
#include "PluginManager/PluginLoad.h"

std::string JoinPresetPath(const std::string& folder, const std::string& name) {
  return JoinPresetFolder(folder, name);
}

EffectPresetLoader::EffectPresetLoader(const std::string& name, const std::string& builtinRoot,
                                       const std::string& userRoot, const std::string& key)
    : AttributePresetLoader(name, builtinRoot, userRoot, key) {}

EffectPresetLoader::~EffectPresetLoader() = default;

std::unique_ptr<PluginItem> EffectPresetLoader::NewItem() { return std::make_unique<EffectPreset>(""); }

void RegisterEffectPresetLoader(const std::string& name, const std::string& builtinRoot, const std::string& userRoot,
                                const std::string& attributeKind, const std::shared_ptr<EffectResource>& resource) {
  if (!resource) return;
  if (attributeKind != "VideoAttribute" && attributeKind != "AudioAttribute" && attributeKind != "TextAttribute" &&
      attributeKind != "EffectAttribute") {
    return;
  }
  if (!IsPluginFileName(resource->UUIDRef())) return;
  // Kind "VideoAttribute" and uuid "abc" give "VideoAttribute/abc", so one effect has separate
  // loaders for video and audio.
  const std::string key = attributeKind + "/" + resource->UUIDRef();
  // A second call for the same key stops here and keeps the first loader, whatever name or roots
  // it passes.
  if (AttributePresetLoader::GetLoader(key)) return;
  if (name.empty() || builtinRoot.empty() || userRoot.empty()) return;
  // The result of GetRoot is dropped; it is called only so that the presets are loaded now.
  AttributePresetLoader::RegisterLoader(key, std::make_unique<EffectPresetLoader>(name, builtinRoot, userRoot, key))
      ->GetRoot();
}
