/*
 * Reads text presets from JSON, resolves and copies their pictures, and writes them back.
 * LoadFolder builds the process-wide root once through a loader whose items are TextPresetItem
 * objects. LoadJson fills the fixed parts by key and the further parts by their "ID", after which
 * OnLoaded turns the picture names into paths. SaveJson reverses this, reducing pictures to file
 * names again. Each part's Read and Write must agree on keys, because a missing or mistyped value
 * silently becomes a default.
 */
#include "TextEffect/TextPreset.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "PluginManager/PluginItemRoot.h"
#include "PluginManager/PluginLoad.h"

namespace fs = std::filesystem;

namespace {

// Stands in for a missing "gradient" key in both the attributes and the background.
constexpr const char* kDefaultGradient = "[#FFFFFFFF-0.0x0.0,#FF111111-1.0x0.0]";

// The static lives in a function, so it is constructed on first use. It holds null before
// LoadFolder and after Release.
std::unique_ptr<PluginItemRoot>& PresetRoot() {
  static std::unique_ptr<PluginItemRoot> root;
  return root;
}

const rapidjson::Value* Member(const rapidjson::Value& v, const char* key) {
  // FindMember may only be called on an object. This check lets the Read methods take any JSON
  // value and end up with defaults.
  if (!v.IsObject()) return nullptr;
  auto m = v.FindMember(key);
  return m == v.MemberEnd() ? nullptr : &m->value;
}

int ReadInt(const rapidjson::Value& v, const char* key, int fallback) {
  const rapidjson::Value* m = Member(v, key);
  // IsInt is strict: 3 is accepted, while 3.0 or a string gives the fallback. ReadFloat takes both
  // number forms.
  return m && m->IsInt() ? m->GetInt() : fallback;
}

float ReadFloat(const rapidjson::Value& v, const char* key, float fallback) {
  const rapidjson::Value* m = Member(v, key);
  return m && m->IsNumber() ? static_cast<float>(m->GetDouble()) : fallback;
}

bool ReadBool(const rapidjson::Value& v, const char* key, bool fallback) {
  const rapidjson::Value* m = Member(v, key);
  return m && m->IsBool() ? m->GetBool() : fallback;
}

std::string ReadString(const rapidjson::Value& v, const char* key, const std::string& fallback) {
  const rapidjson::Value* m = Member(v, key);
  // Built with the stored length, so a zero character inside the text does not cut it short.
  return m && m->IsString() ? std::string(m->GetString(), m->GetStringLength()) : fallback;
}

rapidjson::Value Str(const std::string& s, rapidjson::Document& doc) {
  // Passing the allocator makes the JSON value copy the text, so temporaries such as the result of
  // FileNameOf may be gone before the document is written.
  return rapidjson::Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), doc.GetAllocator());
}

bool EqualsIgnoringCase(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

// Takes a copy because backslashes are turned into slashes first: both "C:\pics\a.png" and
// "/pics/a.png" give "a.png".
std::string FileNameOf(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the part after the last dot without the dot itself; the tags in CopyImages bring their
// own.
std::string ExtensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// A picture named by a preset file: a plain file name of the entity folder, or a path that
// already lies inside it; anything else is dropped.
std::string PictureInside(const std::string& entityFolder, const std::string& written) {
  if (written.empty() || entityFolder.empty()) return {};
  // A plain name is joined without looking at the disk, so a picture that does not exist still
  // gets a path.
  if (IsPluginFileName(written)) return entityFolder + "/" + written;
  std::error_code ec;
  // Canonical forms resolve links and ".." in the parts that exist, so the comparison below sees
  // real locations.
  const fs::path base = fs::weakly_canonical(entityFolder, ec);
  const fs::path target = fs::weakly_canonical(written, ec);
  if (ec || !fs::path(written).is_absolute()) return {};
  // Compares whole path components, not characters: "/p/entity2/a.png" does not count as inside
  // "/p/entity". Being inside means that the base is used up first. The four-iterator form also
  // copes with a target shorter than the base.
  auto mismatch = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  return mismatch.first == base.end() ? target.string() : std::string();
}

}  // namespace

// ---- parts ----

bool TextPresetChars::Read(const rapidjson::Value& value) {
  if (!value.IsString() || value.GetStringLength() == 0) return false;
  chars_ = brevanto::MarkupToCharDataN(value.GetString(), static_cast<int32_t>(value.GetStringLength()));
  return true;
}

rapidjson::Value TextPresetChars::Write(rapidjson::Document& doc) { return Str(brevanto::CharDataToMarkup(chars_), doc); }

// Sets every field, so reading into a used object leaves nothing of its old state. Wrong types
// count as missing, and the result is true whatever the value holds.
bool TextPresetAttris::Read(const rapidjson::Value& v) {
  ctype_ = ReadInt(v, "ctype", 0);
  color_ = ReadString(v, "color", "#FFFFFFFF");
  gradient_ = ReadString(v, "gradient", kDefaultGradient);
  image_ = ReadString(v, "image", "");
  angle_ = ReadFloat(v, "angle", 0);
  direction_ = ReadInt(v, "dir", 0);
  alignment_ = ReadInt(v, "align", 0);
  return true;
}

rapidjson::Value TextPresetAttris::Write(rapidjson::Document& doc) {
  auto& a = doc.GetAllocator();
  rapidjson::Value o(rapidjson::kObjectType);
  o.AddMember("ctype", ctype_, a);
  o.AddMember("color", Str(color_, doc), a);
  o.AddMember("gradient", Str(gradient_, doc), a);
  o.AddMember("image", Str(FileNameOf(image_), doc), a);  // read back from the entity folder
  o.AddMember("angle", angle_, a);
  o.AddMember("dir", direction_, a);
  o.AddMember("align", alignment_, a);
  // LoadJson picks the class of an "otherN" part by this number: 1 here, 2 for borders, 3 for
  // shadows. The "attri" part carries it too but is recognised by its key.
  o.AddMember("ID", 1, a);
  return o;
}

// Picture, direction and alignment keep their values; they have setters of their own.
void TextPresetAttris::Set(int ctype, const std::string& color, const std::string& gradient, float angle) {
  ctype_ = ctype;
  color_ = color;
  gradient_ = gradient;
  angle_ = angle;
}

void TextPresetAttris::SetFromTitleData(const TitleData& data) {
  ctype_ = data.ctype;
  angle_ = data.angle;
  // Characters may differ in colour, and the last one stands for the whole text. Without
  // characters it is opaque white.
  color_ = data.chars.empty() ? "#FFFFFFFF" : brevanto::ColorToMarkup(data.chars.back().color);
  gradient_ = data.gradient.empty() ? std::string() : GradientPointsToString(data.gradient);
}

void TextPresetAttris::SetFromTitlePattern(const TitlePattern& pattern) {
  ctype_ = pattern.ctype;
  angle_ = pattern.angle;
  color_ = brevanto::ColorToMarkup(pattern.color);
  gradient_ = GradientPointsToString(pattern.gradient);
}

bool TextPresetBorder::Read(const rapidjson::Value& v) {
  // A part without the switch counts as enabled.
  enabled_ = ReadBool(v, "enabled", true);
  color_ = ReadString(v, "color", "#FFFFFFFF");
  size_ = ReadInt(v, "size", 0);
  return true;
}

rapidjson::Value TextPresetBorder::Write(rapidjson::Document& doc) {
  auto& a = doc.GetAllocator();
  rapidjson::Value o(rapidjson::kObjectType);
  o.AddMember("enabled", enabled_, a);
  o.AddMember("color", Str(color_, doc), a);
  o.AddMember("size", size_, a);
  o.AddMember("ID", 2, a);
  return o;
}

bool TextPresetShadow::Read(const rapidjson::Value& v) {
  enabled_ = ReadBool(v, "enabled", true);
  color_ = ReadString(v, "color", "#FF000000");
  expand_ = ReadFloat(v, "expand", 0);
  blur_ = ReadFloat(v, "blur", 0);
  distance_ = ReadFloat(v, "offd", 0);
  angle_ = ReadFloat(v, "offa", 0);
  // Written as "type"; files of older writers carry "stype".
  type_ = ReadInt(v, "type", ReadInt(v, "stype", 0));
  return true;
}

rapidjson::Value TextPresetShadow::Write(rapidjson::Document& doc) {
  auto& a = doc.GetAllocator();
  rapidjson::Value o(rapidjson::kObjectType);
  o.AddMember("enabled", enabled_, a);
  o.AddMember("color", Str(color_, doc), a);
  o.AddMember("expand", expand_, a);
  o.AddMember("blur", blur_, a);
  o.AddMember("offd", distance_, a);
  o.AddMember("offa", angle_, a);
  o.AddMember("type", type_, a);
  o.AddMember("ID", 3, a);
  return o;
}

// Leaves type_ as it was. The four floats are easy to swap in a call: blur, distance, angle, then
// expand.
void TextPresetShadow::Set(bool enabled, const std::string& color, float blur, float distance, float angle,
                           float expand) {
  enabled_ = enabled;
  color_ = color;
  blur_ = blur;
  distance_ = distance;
  angle_ = angle;
  expand_ = expand;
}

bool TextPresetBkgrd::Read(const rapidjson::Value& v) {
  color_ = ReadString(v, "color", "#FFFFFFFF");
  image_ = ReadString(v, "image", "");
  gradient_ = ReadString(v, "gradient", kDefaultGradient);
  btype_ = ReadInt(v, "btype", 0);
  angle_ = ReadFloat(v, "angle", 0);
  // This key's spelling is part of the file format and matches the one in Write. Changed on one
  // side only, a saved radius would load as 0.
  radius_ = ReadFloat(v, "raduis", 0);
  scaleX_ = ReadFloat(v, "scalex", 1.0f);
  scaleY_ = ReadFloat(v, "scaley", 1.0f);
  distance_ = ReadFloat(v, "offd", 0);
  offsetAngle_ = ReadFloat(v, "offa", 0);
  // An absent key gives true, whereas a newly constructed background starts with false.
  affecting_ = ReadBool(v, "affecting", true);
  return true;
}

// Writes no "ID", since the background is found by its "bkgrd" key.
rapidjson::Value TextPresetBkgrd::Write(rapidjson::Document& doc) {
  auto& a = doc.GetAllocator();
  rapidjson::Value o(rapidjson::kObjectType);
  o.AddMember("btype", btype_, a);
  o.AddMember("color", Str(color_, doc), a);
  o.AddMember("image", Str(FileNameOf(image_), doc), a);
  o.AddMember("gradient", Str(gradient_, doc), a);
  o.AddMember("angle", angle_, a);
  o.AddMember("raduis", radius_, a);
  o.AddMember("scalex", scaleX_, a);
  o.AddMember("scaley", scaleY_, a);
  o.AddMember("offd", distance_, a);
  o.AddMember("offa", offsetAngle_, a);
  o.AddMember("affecting", affecting_, a);
  return o;
}

// ---- item ----

TextPresetItem::TextPresetItem() = default;
TextPresetItem::~TextPresetItem() = default;

bool TextPresetItem::LoadJson(const std::string& language, const rapidjson::Value& value) {
  mLanguage = language;
  // The base fields decide whether the item is accepted. If they fail, no part is read.
  if (!PluginItem::LoadJson(language, value)) return false;
  if (!value.IsObject()) return true;
  for (auto m = value.MemberBegin(); m != value.MemberEnd(); ++m) {
    const char* key = m->name.GetString();
    if (EqualsIgnoringCase(key, "chars")) {
      chars.Read(m->value);
    } else if (EqualsIgnoringCase(key, "attri")) {
      attris.Read(m->value);
    } else if (EqualsIgnoringCase(key, "bkgrd")) {
      bkgrd.Read(m->value);
    } else if (m->value.IsObject()) {
      // For the further parts the key is irrelevant and "ID" alone chooses the class; objects with
      // no or another number are skipped. Parts are appended in file order without clearing items,
      // so loading twice into one item would double them.
      const int id = ReadInt(m->value, "ID", 0);
      std::unique_ptr<TextPresetObject> part;
      if (id == 1) part = std::make_unique<TextPresetAttris>();
      if (id == 2) part = std::make_unique<TextPresetBorder>();
      if (id == 3) part = std::make_unique<TextPresetShadow>();
      if (!part) continue;
      part->Read(m->value);
      items.push_back(std::move(part));
    }
  }
  return true;
}

std::string TextPresetEntityFolder(const PluginItem* item) { return PluginItemLoader::GetEntityFolder(item); }

// Must follow LoadJson, since it rewrites the picture names read there. An empty folder gives an
// empty entity path, for which PictureInside drops every picture.
void TextPresetItem::OnLoaded(const std::string& folder) {
  PluginItem::OnLoaded(folder);
  const std::string entity = folder.empty() ? std::string() : folder + "/entity";
  bkgrd.setImage(PictureInside(entity, bkgrd.image()));
  attris.setImage(PictureInside(entity, attris.image()));
  for (auto& part : items) {
    // Of the further parts only the character colours have a picture; the cast passes over borders
    // and shadows.
    if (auto* a = dynamic_cast<TextPresetAttris*>(part.get())) a->setImage(PictureInside(entity, a->image()));
  }
}

rapidjson::Document TextPresetItem::SaveJson() {
  rapidjson::Document doc = PluginItem::SaveJson();
  auto& a = doc.GetAllocator();
  // The parts are built with this document's own allocator, which must outlive the values added
  // here. Both leave together in the returned document.
  doc.AddMember("chars", chars.Write(doc), a);
  doc.AddMember("attri", attris.Write(doc), a);
  doc.AddMember("bkgrd", bkgrd.Write(doc), a);
  for (size_t i = 0; i < items.size(); ++i) {
    // Numbering gives each part a distinct key, in the order of items. LoadJson restores that
    // order from the position in the file, not from the number.
    const std::string key = "other" + std::to_string(i);
    doc.AddMember(Str(key, doc), items[i]->Write(doc), a);
  }
  return doc;
}

namespace {
template <typename T>
T* NthOf(std::vector<std::unique_ptr<TextPresetObject>>& items, int n) {
  for (auto& part : items) {
    if (auto* typed = dynamic_cast<T*>(part.get())) {
      if (n-- == 0) return typed;
    }
  }
  return nullptr;
}
}  // namespace

TextPresetAttris* TextPresetItem::AttrisAt(int n) { return NthOf<TextPresetAttris>(items, n); }
TextPresetBorder* TextPresetItem::BorderAt(int n) { return NthOf<TextPresetBorder>(items, n); }
TextPresetShadow* TextPresetItem::ShadowAt(int n) { return NthOf<TextPresetShadow>(items, n); }

void TextPresetItem::CopyImages() {
  const std::string entity = TextPresetEntityFolder(this);
  auto copy = [&](std::string& path, const char* tag) {
    if (path.empty()) return;
    // The uuid becomes part of a file name, so it has to be a plain one. Otherwise, or for a
    // detached item, the path is emptied.
    if (entity.empty() || !IsPluginFileName(mUuid)) {
      path.clear();
      return;
    }
    // With uuid "ab", a texture "/pics/x.png" becomes "<entity>/ab_tex.png".
    const std::string target = entity + "/" + mUuid + tag + ExtensionOf(path);
    std::error_code ec;
    // A picture already at its target is left alone, as a file can't be copied onto itself. The
    // test also reports an error when the target does not exist yet, so ec is cleared before the
    // copy.
    if (fs::equivalent(path, target, ec)) return;
    ec.clear();
    fs::copy_file(path, target, fs::copy_options::overwrite_existing, ec);
    path = ec ? std::string() : target;
  };
  copy(bkgrd.image(), "_bkgrd.");
  copy(attris.image(), "_tex.");
  // Only the path is set here; no icon file is written.
  if (!entity.empty()) mIcon = entity + "/icon_" + mUuid + ".png";
}

// Errors are ignored, and a file that is already gone is not one. The path members keep their
// values afterwards.
void TextPresetItem::RemoveImages() {
  std::error_code ec;
  for (const std::string& path : {attris.image(), bkgrd.image(), mIcon}) {
    if (!path.empty()) fs::remove(path, ec);
  }
}

// ---- loader ----

TextPresetItemLoader::~TextPresetItemLoader() = default;

std::unique_ptr<PluginItem> TextPresetItemLoader::CreateItem(const rapidjson::Value& value) {
  return PluginItemLoader::CreateItem(value);
}

// Makes the items of this loader TextPresetItem objects, so that the LoadJson and OnLoaded
// overrides above apply to them.
std::unique_ptr<PluginItem> TextPresetItemLoader::NewItem() { return std::make_unique<TextPresetItem>(); }

PluginItemRoot* TextPresetItemLoader::LoadFolder(const std::string& language, const std::string& builtinBase,
                                                 const std::string& userBase) {
  // The test is for a root, not for an earlier call: if loading gave null, the next call tries
  // again.
  if (PresetRoot()) return PresetRoot().get();
  const std::string builtin = builtinBase + "/textpresets";
  std::string user;
  if (!userBase.empty()) {
    user = userBase + "/textpresets";
    std::error_code ec;
    fs::create_directories(user, ec);
    // A user folder that can't be made is passed on as empty, so the built-in presets still load.
    if (ec && !fs::is_directory(user)) user.clear();
  }
  TextPresetItemLoader loader(language, builtin, user);
  PresetRoot() = loader.LoadRoot();
  return PresetRoot().get();
}

// Null until LoadFolder has succeeded; it does not load by itself.
PluginItemRoot* TextPresetItemLoader::Instance() { return PresetRoot().get(); }

// Destroys the root, so pointers obtained from LoadFolder or Instance are invalid afterwards. A
// later LoadFolder reads the folders again.
void TextPresetItemLoader::Release() { PresetRoot().reset(); }
