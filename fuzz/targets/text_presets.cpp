// Text preset items (characters, attributes, borders, shadows, backgrounds and their pictures).
#include "FuzzTarget.h"
#include "PluginSupport.h"
#include "TextEffect/TextPreset.h"

// Unpacks the input as a plugin folder and loads it with the text preset loader, whose built-in
// and user folders both lie under the scratch folder.
ZENTIQ_FUZZ_TARGET(text_presets) {
  fuzz::ClearScratch();
  TextPresetItemLoader loader("en", fuzz::Scratch() + "/builtin/textpresets", fuzz::Scratch() + "/user/textpresets");
  fuzz::LoadPluginFolder(loader, data, size);
  return 0;
}

// The two entities differ in form: "p" has upper-case "ATTRI" and "Bkgrd" objects and loose
// members such as "n", while "q" has lower-case "attri", a gradient and marked-up "chars".
ZENTIQ_FUZZ_SEEDS(text_presets) {
  fuzz::WriteFile(folder + "/styles",
                  fuzz::PluginSeedFolder(R"([{"title": "Styles", "child": [{"type": "res", "res": "p"}, {"type": "res", "res": "q"}]}])",
                                         {{"entity/p.json", R"({"uuid": "p1", "name": "one",
  "ATTRI": {"angle": 30, "dir": 1, "align": 2, "Color": "#FF00FF00"},
  "Bkgrd": {"raduis": 4, "scalex": 2, "image": "p1_bkgrd.png"},
  "x": {"ID": 2, "size": 3}, "y": {"ID": 3, "stype": 1}, "z": {"ID": 4}, "n": 5, "w": {"size": 1}})"},
                                          {"entity/q.json", R"({"uuid": "p2", "name": "two", "title": "Two",
  "chars": "<color=#FFFF0000>Red</color>", "attri": {"image": "tex.png", "gradient": "[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]"}})"}}));
}
