// Plug-in folders of effect resources: the option-reading loader over a built-in and a user
// folder, with translations.
#include "FuzzTarget.h"
#include "PluginManager/PluginResItemLoader.h"
#include "PluginSupport.h"

// Emptying the scratch folder first keeps files of an earlier input out of this one. The loader is
// built for "de", the language the seed's translations supply, so title lookup has something to
// find beside the English text.
ZENTIQ_FUZZ_TARGET(plugin_folder) {
  fuzz::ClearScratch();
  PluginResItemLoader loader("de", fuzz::Scratch() + "/builtin", fuzz::Scratch() + "/user");
  fuzz::LoadPluginFolder(loader, data, size);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(plugin_folder) {
  // The last argument is the translation table: the entry with id "blur01" repeats the uuid of the
  // blur entity and maps "Blur" to "Weich", while the entry with the empty id maps "Filters". The
  // user folder's list reuses the built-in tab's title "Filters", so both folders contribute under
  // one name.
  fuzz::WriteFile(folder + "/effects",
                  fuzz::PluginSeedFolder(
                      R"([{"type": "tab", "title": {"en": "Filters", "de": "Filter"},
  "group": [{"type": "group", "title": "Blur", "child": [{"type": "res", "res": "blur"}]}],
  "child": [{"type": "res", "res": "invert"}]}])",
                      {{"entity/blur.json", R"({"uuid": "blur01", "name": "blur", "title": "Blur", "icon": "blur.png",
  "options": [{"type": "float", "uuid": "amount", "title": "Amount", "location": "amount", "min": 0, "max": 1,
  "default": 0.5, "step": 0.01}]})"},
                       {"entity/invert.json", R"({"uuid": "inv", "name": "invert", "title": "Invert", "duration": 3000,
  "options": [{"type": "pixrect", "uuid": "area", "title": "Area", "location": "vEffectArea"},
  {"type": "color", "uuid": "tint", "title": "Tint", "default": "#FF00FF00"},
  {"type": "combo", "uuid": "mode", "title": "Mode", "items": ["a", "b"], "default": 1}]})"},
                       {"user/configure.json", R"([{"title": "Filters", "child": [{"res": "mine"}]}])"},
                       {"user/entity/mine.json", R"({"uuid": "mine", "name": "mine", "title": "Mine"})"}},
                      R"([{"id": "", "en": "Filters", "de": "Filter"}, {"id": "blur01", "Blur": "Weich"}])"));
}
