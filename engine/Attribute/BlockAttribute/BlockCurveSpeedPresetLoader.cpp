/*
 * Creates the shared loader on demand: the free function asks the registry by name first and
 * registers a loader only when none is found, whose NewItem then makes blank presets.
 */
#include "Attribute/BlockAttribute/BlockCurveSpeedPresetLoader.h"

#include "Attribute/BlockAttribute/BlockCurveSpeedPreset.h"

BlockCurveSpeedPresetLoader::BlockCurveSpeedPresetLoader(const std::string& language, const std::string& builtinBase,
                                                         const std::string& userBase, const std::string& name)
    : AttributePresetLoader(language, builtinBase, userBase, name) {}

BlockCurveSpeedPresetLoader::~BlockCurveSpeedPresetLoader() = default;

std::unique_ptr<PluginItem> BlockCurveSpeedPresetLoader::NewItem() {
  return std::make_unique<BlockCurveSpeedPreset>(std::string());
}

AttributePresetLoader* GetBlockCurveSpeedPresetLoader(const std::string& language, const std::string& builtinBase,
                                                      const std::string& userBase) {
  const std::string name = BlockCurveSpeedPresetLoader::kName;
  // Looked up before the texts are tested, so callers can fetch an existing loader with empty
  // texts.
  if (AttributePresetLoader* loader = AttributePresetLoader::GetLoader(name)) return loader;
  if (language.empty() || builtinBase.empty() || userBase.empty()) return nullptr;
  // The unique_ptr hands over ownership; callers get a plain pointer they must not delete.
  return AttributePresetLoader::RegisterLoader(
      name, std::make_unique<BlockCurveSpeedPresetLoader>(language, builtinBase, userBase, name));
}
