/*
 * Walks a folder for font files, opens their faces with FreeType and turns the usable ones into
 * font objects. File paths are gathered and sorted first; then each file is opened face by face,
 * and a face is closed once its font has been made. Names per language, and the weight where there
 * is one, come from a fontconfig pattern built on the open face, a step the system font scan also
 * uses. The fonts are returned as raw pointers that the caller owns.
 */
#include "TextEngine/CharFontFT.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>

#include <algorithm>
#include <filesystem>

#include "Base/LogSink.h"

namespace brevanto {

namespace {

std::vector<LocalizedName::Item> ReadItems(FcPattern* pattern, const char* nameKey, const char* langKey,
                                           const char* ownName) {
  std::vector<std::string> names, langs;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, nameKey, i, &value) == FcResultMatch; ++i)
    names.emplace_back(reinterpret_cast<const char*>(value));
  for (int i = 0; FcPatternGetString(pattern, langKey, i, &value) == FcResultMatch; ++i)
    langs.emplace_back(reinterpret_cast<const char*>(value));
  std::vector<LocalizedName::Item> items;
  // Name i and language i belong together, so lists of different length cannot be paired and are
  // dropped; the face's own name can still be added below as the "en" entry.
  if (names.size() == langs.size())
    for (size_t i = 0; i < names.size(); ++i) items.push_back({names[i], langs[i]});
  if (ownName != nullptr && *ownName != '\0' &&
      std::none_of(items.begin(), items.end(), [](const LocalizedName::Item& it) { return it.lang == "en"; }))
    items.push_back({ownName, "en"});
  return items;
}

}  // namespace

std::unique_ptr<LocalizedName> ReadFontNames(FTFace face, const std::string& path, int faceIndex, int* weight) {
  FcPattern* pattern =
      FcFreeTypeQueryFace(face, reinterpret_cast<const FcChar8*>(path.c_str()), static_cast<unsigned>(faceIndex),
                          nullptr);
  if (pattern == nullptr) return std::make_unique<LocalizedName>(std::vector<LocalizedName::Item>{},
                                                                 std::vector<LocalizedName::Item>{},
                                                                 std::vector<LocalizedName::Item>{},
                                                                 std::vector<std::string>{});
  auto full = ReadItems(pattern, FC_FULLNAME, FC_FULLNAMELANG, nullptr);
  auto family = ReadItems(pattern, FC_FAMILY, FC_FAMILYLANG, face->family_name);
  auto style = ReadItems(pattern, FC_STYLE, FC_STYLELANG, face->style_name);
  std::vector<std::string> languages;
  FcLangSet* langSet = nullptr;
  if (FcPatternGetLangSet(pattern, FC_LANG, 0, &langSet) == FcResultMatch && langSet != nullptr) {
    // langSet belongs to the pattern and is not freed here, while the string set made from it is
    // this function's to destroy.
    FcStrSet* set = FcLangSetGetLangs(langSet);
    FcStrList* list = FcStrListCreate(set);
    while (FcChar8* lang = FcStrListNext(list)) languages.emplace_back(reinterpret_cast<const char*>(lang));
    FcStrListDone(list);
    FcStrSetDestroy(set);
    // The set's order is a hash order; sorted, the list is the same on every run.
    std::sort(languages.begin(), languages.end());
  }
  double fcWeight = 0;
  if (weight != nullptr && FcPatternGetDouble(pattern, FC_WEIGHT, 0, &fcWeight) == FcResultMatch) {
    // Adding 0.5 rounds before the cast truncates: 399.6 becomes 400. A weight outside
    // fontconfig's scale converts to -1, then -0.5, which truncates to 0, so the test below keeps
    // the caller's value.
    const int openType = static_cast<int>(FcWeightToOpenTypeDouble(fcWeight) + 0.5);
    if (openType > 0) *weight = openType;
  }
  FcPatternDestroy(pattern);
  return std::make_unique<LocalizedName>(std::move(full), std::move(family), std::move(style), std::move(languages));
}

CharFontFT* CharFontFTHelper::GetFontFromFace(FTFace face, int faceIndex, const std::string& path) {
  if (face == nullptr) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "font: empty face object skipped. %s", path.c_str());
    return nullptr;
  }
  if (!IsScalableFace(face) || IsColorFace(face)) return nullptr;
  auto* font = new CharFontFT(GetCodepointRanges(face), static_cast<int>(face->num_glyphs));
  int weight = GetFaceWeight(face);
  // Has to run before SetFaceData, because it may replace the weight read from the face.
  std::unique_ptr<LocalizedName> names = ReadFontNames(face, path, faceIndex, &weight);
  const char* postscript = FT_Get_Postscript_Name(face);
  // FreeType may give null for these names, and a std::string must not be built from null. The low
  // 16 bits of face_index are the face's number in the file; the bits above them number a variable
  // font's named instance.
  font->SetFaceData(path, face->family_name ? face->family_name : "", face->style_name ? face->style_name : "",
                    postscript ? postscript : "", static_cast<int>(face->face_index & 0xFFFF), faceIndex, weight,
                    GetFaceSlant(face));
  font->SetLocalizedNames(std::move(names));
  return font;
}

std::vector<CharFontFT*> CharFontFTHelper::GetFontFromPath(FTLibrary library, const std::string& path) {
  std::vector<CharFontFT*> fonts;
  FT_Face face = nullptr;
  // Face 0 is opened ahead of the loop to learn how many faces there are; the first round uses it,
  // and later rounds open their own. A file FreeType cannot open gives an empty list.
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) return fonts;
  const FT_Long count = face->num_faces;
  for (FT_Long index = 0; index < count; ++index) {
    if (index > 0 && FT_New_Face(library, path.c_str(), index, &face) != 0) continue;
    if (CharFontFT* font = GetFontFromFace(face, static_cast<int>(index), path)) fonts.push_back(font);
    FT_Done_Face(face);
    face = nullptr;
  }
  return fonts;
}

std::vector<ICharFont*> SearchExtraFolderFonts(const std::string& folder, const FontProgressCallback& progress) {
  std::vector<ICharFont*> fonts;
  FreeTypeLibrary library;
  if (library.Get() == nullptr) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "ERROR::FREETYPE: Could not init FreeType Library.");
    return fonts;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return fonts;
  // Sorted per folder so the walk order, and the fonts' order, is the same on every run.
  std::vector<fs::path> files;
  // The error code overloads report a folder that cannot be read without throwing. When a step of
  // the walk fails it ends there, and the files found so far are still loaded.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string relative = fs::path(it->path()).lexically_relative(folder).string();
    if (!relative.empty() && relative[0] == '.') {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    for (CharFontFT* font : CharFontFTHelper::GetFontFromPath(library.Get(), file.string())) {
      if (progress) progress(font);
      fonts.push_back(font);
    }
  }
  return fonts;
}

}  // namespace brevanto
