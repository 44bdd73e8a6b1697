// The SDR-to-HDR family: the analytic inverse tone-mapping graphs of tools/make_itm_models.py
// ("itm-neutral", "itm-bright", "itm-graded"), packed into <output>/model/InverseToneMapping and
// listed there in config.json with updateinfo.json. The family ships with the program only: no
// server path, and the model manager reads the packages from that folder.

#include "ModelFamily.h"

#include <algorithm>
#include <regex>

namespace {

struct StyleTitle {
  const char* style;
  const char* title;
  const char* description;
};

// The option panel's order of the styles; a style the list does not know follows them.
constexpr StyleTitle kStyles[] = {
    {"itm-neutral", "Neutral", "SDR white at 203 nits, nothing expanded"},
    {"itm-bright", "Bright", "Highlights expanded towards 1000 nits"},
    {"itm-graded", "Graded", "Highlights towards 450 nits, a little more colour"},
};

}  // namespace

ModelFamily InverseToneMappingFamily() {
  ModelFamily family;
  family.name = "SDR-to-HDR";
  family.owns = [](const std::string& stem) {
    static const std::regex name("itm-[a-z0-9]+");
    return std::regex_match(stem, name);
  };
  family.packageFolder = "model/InverseToneMapping";
  family.writeCatalogue = [](const std::filesystem::path& output, const std::vector<PackedModel>& packed) {
    std::vector<std::string> styles;
    for (const StyleTitle& known : kStyles)
      for (const PackedModel& model : packed)
        if (model.key == known.style) styles.push_back(model.key);
    for (const PackedModel& model : packed)
      if (std::find(styles.begin(), styles.end(), model.key) == styles.end()) styles.push_back(model.key);

    std::string list, models, titles;
    for (const std::string& style : styles) list += (list.empty() ? "\"" : ",\"") + style + "\"";
    for (const PackedModel& model : packed)
      models += (models.empty() ? "" : ",") + CatalogueEntry(model.key, model);
    for (const StyleTitle& known : kStyles) {
      titles += std::string(titles.empty() ? "" : ",") + "\"style_" + known.style + "\":{\"en\":[\"" + known.title +
                "\",\"" + known.description + "\"]}";
    }
    const std::string catalogue = "{\"arguments\":{\"options\":[\"style\"],\"style\":[" + list + "]},\"models\":{" +
                                  models + "},\"titles\":{" + titles + "}}\n";
    const std::filesystem::path folder = output / "model/InverseToneMapping";
    WriteText(folder / "config.json", catalogue);
    WriteText(folder / "updateinfo.json", UpdateInfoJson(packed));
  };
  return family;
}
