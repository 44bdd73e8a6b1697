// The super-resolution family: the converted Real-ESRGAN networks ("VIDEO-MoDetail_x4", ...),
// packed into <output>/models, seeded into the model store at start-up, and listed in
// <output>/config/sr_onnx_config.json with sr_onnx_updateinfo.json; <output>/models/config.json
// is the local copy of the catalogue that the seeding compares.

#include "ModelFamily.h"

#include <regex>

ModelFamily SuperResolutionFamily() {
  ModelFamily family;
  family.name = "super-resolution";
  family.owns = [](const std::string& stem) {
    static const std::regex name("VIDEO-[A-Za-z]+_x[124]");
    return std::regex_match(stem, name);
  };
  family.packageFolder = "models";
  family.writeCatalogue = [](const std::filesystem::path& output, const std::vector<PackedModel>& packed) {
    std::set<std::string> styles, scales;
    std::string models;
    for (const PackedModel& model : packed) {
      const size_t cut = model.key.rfind('_');
      styles.insert(model.key.substr(0, cut));
      scales.insert(model.key.substr(cut + 1));
      models += (models.empty() ? "" : ",") + CatalogueEntry(model.key, model);
    }
    const std::string catalogue =
        "{\"arguments\":{\"options\":[\"style\",\"scale\"],\"style\":" + JsonList(styles) +
        ",\"scale\":" + JsonList(scales) + "},\"models\":{" + models + "}," +
        "\"titles\":{\"style_VIDEO-MoDetail\":{\"en\":[\"More Detail\",\"Sharper detail\"]}," +
        "\"style_VIDEO-smooth\":{\"en\":[\"Smooth\",\"Softer, cleaner surfaces\"]}}}\n";
    WriteText(output / "config/sr_onnx_config.json", catalogue);
    WriteText(output / "config/sr_onnx_updateinfo.json", UpdateInfoJson(packed));
    WriteText(output / "models/config.json", catalogue);
  };
  return family;
}
