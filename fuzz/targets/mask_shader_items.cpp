// Mask shapes and shader effects: the built-in effect loader over a "filter" folder whose
// entities name shaders inside it.
#include "FuzzTarget.h"
#include "PluginSupport.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/EffectResItemLoader.h"

// The scratch folder is emptied before the loader is built, so shaders or entities of an earlier
// input cannot affect this one. Unlike the loaders that take a built-in and a user folder, this
// one is given a single root, and the input reaches it through the shared helper.
ZENTIQ_FUZZ_TARGET(mask_shader_items) {
  fuzz::ClearScratch();
  EffectResItemLoader loader("en", fuzz::Scratch() + "/Buildin/filter");
  fuzz::LoadPluginFolder(loader, data, size);
  return 0;
}

ZENTIQ_FUZZ_SEEDS(mask_shader_items) {
  // The alpha comes from uId, the location that the circle entity's option names below, so that
  // option has a uniform to match.
  const std::string shader =
      "uniform float uId;\nvoid mainImage(out vec4 fragColor, in vec2 fragCoord) { fragColor = vec4(1.0, 0.0, 0.0, uId); }\n";
  // Two-component options write their default, limits and step as comma-separated text, such as
  // "0.5,0.5", while angle and float options use plain numbers. The seed holds both forms, so
  // mutations start from each.
  fuzz::WriteFile(folder + "/masks",
                  fuzz::PluginSeedFolder(R"([{"title": "Masks", "child": [{"type": "res", "res": "line"}, {"type": "res", "res": "circle"}]}])",
                                         {{"entity/line.json", R"({"uuid": "mask-line", "name": "line", "title": "line", "shader": "line/shape.glsl",
  "options": [{"type": "pixpos", "uuid": "line-pos", "title": "pos", "location": "uPos", "animate": true, "default": "0.5,0.5",
  "min": "-1,-1", "max": "2,2", "step": "0.01,0.01"}, {"type": "angle", "uuid": "line-angle", "title": "angle",
  "location": "uAngle", "animate": true, "default": 0, "min": -36000, "max": 36000, "step": 0.1}]})"},
                                          {"entity/circle.json", R"({"uuid": "mask-circle", "name": "circle", "title": "circle", "shader": "circle/shape.glsl",
  "options": [{"type": "float", "uuid": "circle-id", "title": "id", "location": "uId", "animate": true, "subtype": "valuekey",
  "min": 0, "max": 100, "step": 0.01, "default": 0.5}]})"},
                                          {"line/single_shader", shader},
                                          {"line/multiple_shader", shader}}));
  // The tab carries a "group" list and a "child" list side by side, so resources appear at two
  // depths. Each "res" name matches an entity file: "blur" leads to entity/blur.json.
  fuzz::WriteFile(folder + "/shaders",
                  fuzz::PluginSeedFolder(R"([{"type": "tab", "title": "Filters",
  "group": [{"type": "group", "title": "Blur", "child": [{"type": "res", "res": "blur"}]}],
  "child": [{"type": "res", "res": "gen"}]}])",
                                         {{"entity/blur.json", R"({"uuid": "blur01", "name": "blur", "title": "Blur", "shader": "blur.glsl"})"},
                                          {"entity/gen.json", R"({"uuid": "gen", "name": "gen", "shader": "gen.glsl", "generator": true, "minDur": 100})"},
                                          {"blur.glsl", shader}}));
}
