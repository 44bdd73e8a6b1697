// The frame-interpolation family: the "flownet" graph (tools/make_flownet_model.py), packed into
// <output>/interpolation, seeded into the interpolation "onnx" folder of the model store at
// start-up, and listed in <output>/config/ip_onnx_config.json with ip_onnx_updateinfo.json;
// <output>/interpolation/config.json is the local copy of the catalogue that the seeding compares.
//
// The graph's height and width are open, so one package serves every input size: the catalogue
// lists it once per size ("flownet_fp32_1920x1152", ...), each name mapping to the same file. The
// sizes are those the model choice picks for common frames (the long side against the width, the
// short side against the height, each rounded up to a multiple of 128; portrait frames are turned
// to match), so that such a frame is padded by less than 128 pixels rather than stretched.

#include "ModelFamily.h"

namespace {

// Width x height, ascending by width, then height.
constexpr const char* kSizes[] = {
    "128x128",   "256x128",   "256x256",   "384x256",   "512x256",   "512x384",   "640x384",   "640x512",
    "768x512",   "768x640",   "896x512",   "1024x640",  "1024x768",  "1152x1152", "1280x768",  "1280x1024",
    "1536x1152", "1920x1152", "2048x1152", "2560x1536", "3840x2176", "4096x2176", "4096x2304",
};

}  // namespace

ModelFamily FrameInterpolationFamily() {
  ModelFamily family;
  family.name = "frame interpolation";
  family.owns = [](const std::string& stem) { return stem == "flownet"; };
  family.packageFolder = "interpolation";
  family.writeCatalogue = [](const std::filesystem::path& output, const std::vector<PackedModel>& packed) {
    std::vector<PackedModel> listed;
    std::string models;
    for (const PackedModel& model : packed) {
      for (const char* size : kSizes) {
        PackedModel entry = model;
        entry.key = model.key + "_fp32_" + size;
        models += (models.empty() ? "" : ",") + CatalogueEntry(entry.key, model);
        listed.push_back(entry);
      }
    }
    // The sizes in the order of kSizes, not as text sorts them.
    std::string resolutions = "[";
    for (const char* size : kSizes) resolutions += (resolutions.size() > 1 ? ",\"" : "\"") + std::string(size) + "\"";
    resolutions += "]";
    const std::string catalogue =
        "{\"arguments\":{\"options\":[\"style\",\"precision\",\"resolution\"],\"style\":[\"flownet\"],"
        "\"precision\":[\"fp32\"],\"resolution\":" + resolutions + "},\"models\":{" + models + "}," +
        "\"titles\":{\"style_flownet\":{\"en\":[\"Optical flow\",\"Motion-compensated frames from classical "
        "optical flow\"]}}}\n";
    WriteText(output / "config/ip_onnx_config.json", catalogue);
    WriteText(output / "config/ip_onnx_updateinfo.json", UpdateInfoJson(listed));
    WriteText(output / "interpolation/config.json", catalogue);
  };
  return family;
}
