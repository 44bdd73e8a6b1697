#pragma once
// BlockCurveSpeedPresetLoader: the loader of speed-curve presets, registered in the preset
// registry under "BlockCurveSpeed"; its folders are the built-in and user base folders joined with
// that name.

#include <memory>
#include <string>

#include "Attribute/BlockAttribute/AttributePresetLoader.h"

class BlockCurveSpeedPresetLoader : public AttributePresetLoader {
 public:
  static constexpr const char* kName = "BlockCurveSpeed";

  BlockCurveSpeedPresetLoader(const std::string& language, const std::string& builtinBase, const std::string& userBase,
                              const std::string& name);
  ~BlockCurveSpeedPresetLoader() override;

  // A new BlockCurveSpeedPreset with an empty uuid.
  std::unique_ptr<PluginItem> NewItem() override;
};

// The registered speed-curve preset loader; made and registered on the first call whose three
// texts are all non-empty. Null while there is none; later calls get the first loader whatever
// they pass.
AttributePresetLoader* GetBlockCurveSpeedPresetLoader(const std::string& language, const std::string& builtinBase,
                                                      const std::string& userBase);
