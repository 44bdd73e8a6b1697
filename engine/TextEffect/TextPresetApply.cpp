/*
 * Keeps one remembered preset, the placeholder, for the life of the process, and reads it from and
 * writes it to a JSON file in the user preset folder. Loading tries the cached item, then the
 * file, then a built-in style, and rechecks the item's picture before handing it out. Callers get
 * a raw pointer into that shared item, so what they change in it is what the next load returns and
 * what a write stores.
 */
#include "TextEffect/TextPresetApply.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "Base/LogSink.h"
#include "Decoder/EffectResource.h"
#include "fs/BoundedJson.h"

namespace {
std::unique_ptr<TextPresetItem>& Placeholder() {
  static std::unique_ptr<TextPresetItem> item;
  return item;
}
}  // namespace

bool IsDefaultTextEffect(const Effect* effect) {
  return effect != nullptr && effect->GetResourceUuid() == kDefaultTextResourceUuid;
}

bool IsDefaultTextResource(const EffectResource* resource) {
  return resource != nullptr && const_cast<EffectResource*>(resource)->UUIDRef() == kDefaultTextResourceUuid;
}

std::string PlaceholderPresetPath() {
  PluginItemRoot* root = TextPresetItemLoader::Instance();
  if (root == nullptr || root->mUserFolder.empty()) return {};
  return root->mUserFolder + "/entity/placeholder.json";
}

void CheckPlaceholderTexture(TextPresetItem* item) {
  if (item == nullptr || item->attris.ctype() != 2) return;
  std::error_code ec;
  // The error_code overload keeps exists from throwing; a path that can't be checked counts as
  // missing.
  if (!item->attris.image().empty() && std::filesystem::exists(item->attris.image(), ec)) return;
  item->attris.setImage("");
  item->attris.setColorType(0);
}

TextPresetItem* LoadPlaceholderPreset() {
  if (Placeholder()) {
    // A cached item is checked again, since its picture can be deleted between two calls.
    CheckPlaceholderTexture(Placeholder().get());
    return Placeholder().get();
  }
  // Nothing is cached here, so a call made after the presets are loaded starts afresh.
  if (TextPresetItemLoader::Instance() == nullptr) return nullptr;
  auto item = std::make_unique<TextPresetItem>();
  const std::string path = PlaceholderPresetPath();
  std::ifstream in(path, std::ios::binary);
  if (!path.empty() && in) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rapidjson::Document doc;
    const std::string error = json::ParseBounded(doc, text);
    if (!error.empty()) {
      LogPrint(LOG_INFO, "TextPreset", __LINE__, "JSON parse error: %s (%s)", path.c_str(), error.c_str());
    } else if (item->Read("en", doc)) {
      // Pictures named by the file stay inside the user preset folder.
      item->OnLoaded(TextPresetItemLoader::Instance()->mUserFolder);
      Placeholder() = std::move(item);
      CheckPlaceholderTexture(Placeholder().get());
      return Placeholder().get();
    }
    // A failed parse or Read gives way to a new item, so nothing half read mixes with the built-in
    // style below.
    item = std::make_unique<TextPresetItem>();
  }
  item->mUuid = "placeholder";
  item->mIsUser = true;
  item->chars.SetMarkup("@{\\fnArial\\fs300\\fc#FF7F7F7F}Text");
  item->attris.Set(0, "#FFFFFFFF", "[#FFFFFFFF-0.0,#FF111111-1.0]", 0);
  item->attris.setLayout(0, 0);
  auto border = std::make_unique<TextPresetBorder>();
  border->Set(true, 5, "#FF000000");
  item->items.push_back(std::move(border));
  auto shadow = std::make_unique<TextPresetShadow>();
  shadow->Set(true, "#FF131313", 5, 0, 0, 0);
  item->items.push_back(std::move(shadow));
  Placeholder() = std::move(item);
  CheckPlaceholderTexture(Placeholder().get());
  return Placeholder().get();
}

void WritePlaceholderPreset(TextPresetItem* item) {
  const std::string path = PlaceholderPresetPath();
  if (item == nullptr || path.empty()) return;
  std::error_code ec;
  // An error here isn't tested: if the folder is missing, fopen below fails and nothing is
  // written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  rapidjson::Document doc = item->Write();
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 4);
  doc.Accept(writer);
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(buffer.GetString(), 1, buffer.GetSize(), f);
    std::fclose(f);
  }
}

std::vector<brevanto::CharData> MergePlaceholderChars(const std::vector<brevanto::CharData>& current,
                                                      const std::vector<brevanto::CharData>& previous) {
  std::vector<brevanto::CharData> merged = current;
  // With 3 current and 5 previous characters, previous[3] and previous[4] are added, so a shorter
  // text doesn't lose the looks remembered for later positions. If previous isn't longer, the
  // result equals current.
  for (size_t i = current.size(); i < previous.size(); ++i) merged.push_back(previous[i]);
  return merged;
}
