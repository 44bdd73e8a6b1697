// Attribute preset folders, built-in and user: speed ramps, effect, media-attribute and setting
// presets, picked by the first line ("speed", "effect", "media" or "setting"; speed otherwise).
#include <memory>

#include "Attribute/BlockAttribute/BlockCurveSpeedPresetLoader.h"
#include "Attribute/EffectPresetLoader.h"
#include "Attribute/MediaAttributePresetLoader.h"
#include "Attribute/SettingPresetLoader.h"
#include "FuzzTarget.h"
#include "PluginSupport.h"

// Turns the input into a preset folder and loads it through one of four loaders, held by their
// common base so that the loading step is the same for each. The first line only chooses the
// loader; the helper that loads the folder still receives the whole input, that line included. The
// seeds have the same layout, a kind line and then a packed folder.
ZENTIQ_FUZZ_TARGET(preset_folder) {
  fuzz::ClearScratch();
  const std::string builtin = fuzz::Scratch() + "/builtin", user = fuzz::Scratch() + "/user";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Without a newline the whole text is the kind. The match is exact, so an empty input or
  // "Effect" falls through to the speed loader.
  const std::string_view kind = text.substr(0, text.find('\n'));
  std::unique_ptr<AttributePresetLoader> loader;
  if (kind == "effect") {
    loader = std::make_unique<EffectPresetLoader>("en", builtin, user, "Blur");
  } else if (kind == "media") {
    loader = std::make_unique<MediaAttributePresetLoader>("en", builtin, user, "VideoAttribute");
  } else if (kind == "setting") {
    loader = std::make_unique<SettingPresetLoader>("en", builtin, user, "Setting");
  } else {
    loader = std::make_unique<BlockCurveSpeedPresetLoader>("en", builtin, user, "BlockCurveSpeed");
  }
  fuzz::LoadPluginFolder(*loader, data, size);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(preset_folder) {
  // The three ramps hold a value that is an object, one that is an array and none at all. "slow"
  // is listed inside a group, the others directly under the tab.
  fuzz::WriteFile(folder + "/ramps", "speed\n" + fuzz::PluginSeedFolder(R"([
  {"type": "tab", "title": "Ramps",
   "group": [{"type": "group", "title": "Slow", "child": [{"res": "slow"}]}],
   "child": [{"type": "res", "res": "fast"}, {"type": "res", "res": "novalue"}]}])",
                                                            {{"entity/fast.json", R"({"uuid": "U-FAST", "name": "fast", "title": {"en": "Fast", "de": "Schnell"},
  "value": {"fixed_duration": 2.5, "baseSpeed": 2.0}})"},
                                                             {"entity/slow.json", R"({"uuid": "U-SLOW", "title": {"fr": "Lent", "en": "Slow"}, "value": [1, 2]})"},
                                                             {"entity/novalue.json", R"({"uuid": "U-NONE", "title": "None"})"}}));
  const std::string configure = R"([{"type": "tab", "title": "Presets", "child": [{"type": "res", "res": "p"}]}])";
  const std::string entity = R"({"uuid": "P-1", "name": "p", "title": {"en": "Preset"}, "value": {"opacity": 0.5, "enabled": true}})";
  // One folder serves all three kinds, since only the line in front selects the loader.
  for (const char* kind : {"effect", "media", "setting"})
    fuzz::WriteFile(folder + "/" + kind, std::string(kind) + "\n" + fuzz::PluginSeedFolder(configure, {{"entity/p.json", entity}}));
}
