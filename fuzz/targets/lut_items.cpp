// LUT plug-in items: the LUT loader's folder of entries and .cube files.
#include "FuzzTarget.h"
#include "PluginSupport.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTPluginLoader.h"

// The scratch folder is emptied first, so entries left by an earlier input cannot be picked up and
// a finding depends on its own input alone. The loader gets its built-in and user folders there,
// and the shared helper then drives it with the input.
ZENTIQ_FUZZ_TARGET(lut_items) {
  fuzz::ClearScratch();
  TrackLUTPluginLoader loader("en", fuzz::Scratch() + "/builtin", fuzz::Scratch() + "/user");
  fuzz::LoadPluginFolder(loader, data, size);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(lut_items) {
  // Eight rows for edge 2, red changing fastest: the sixth row, 1 0 1, is red 1, green 0, blue 1.
  const std::string identity = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
  fuzz::WriteFile(folder + "/film",
                  fuzz::PluginSeedFolder(R"([{"type": "tab", "title": "LUT", "child": [{"type": "res", "res": "film"}]}])",
                                         {{"entity/film.json", R"({"uuid": "lut-film", "name": "film", "title": "Film", "path": "Film.cube"})"},
                                          {"entity/Film.cube", identity},
                                          {"Film.cube", identity},
                                          {"user/configure.json", R"([{"title": "LUT", "child": [{"res": "mine"}]}])"},
                                          {"user/entity/mine.json", R"({"uuid": "lut-mine", "name": "mine", "file": "mine.cube"})"}}));
}
