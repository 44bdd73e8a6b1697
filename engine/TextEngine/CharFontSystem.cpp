/*
 * Makes font objects for the fonts fontconfig knows of. The scan lists and sorts the patterns,
 * then opens each pattern's file with FreeType to find the face that bears its name, since glyph
 * count and slant are read from the face. FreeType is needed only while scanning: afterwards a
 * font answers hasGlyph from the character set it holds. Each font takes its own references, so it
 * outlives the font set and configuration freed at the end of the scan.
 */
#include "TextEngine/CharFontSystem.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "TextEngine/CharFontFT.h"

namespace brevanto {

// FcCharSetCopy and FcPatternReference add a count and do not duplicate the data; the destructor
// gives back one count for each.
CharFontSystem::CharFontSystem(FcPattern* pattern, FcCharSet* charset, int glyphCount)
    : pattern_(pattern), charset_(charset != nullptr ? FcCharSetCopy(charset) : nullptr), glyphCount_(glyphCount) {
  if (pattern_ != nullptr) FcPatternReference(pattern_);
}

CharFontSystem::~CharFontSystem() {
  if (charset_ != nullptr) FcCharSetDestroy(charset_);
  if (pattern_ != nullptr) FcPatternDestroy(pattern_);
}

bool CharFontSystem::hasGlyph(uint32_t codepoint) const {
  return charset_ != nullptr && FcCharSetHasChar(charset_, codepoint) == FcTrue;
}

FcPattern* CharFontSystem::NativeFont(const ICharFont* font) {
  const auto* system = dynamic_cast<const CharFontSystem*>(font);
  return system != nullptr ? system->pattern_ : nullptr;
}

namespace {

std::string PatternString(FcPattern* pattern, const char* key) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, key, 0, &value) != FcResultMatch || value == nullptr) return std::string();
  return reinterpret_cast<const char*>(value);
}

}  // namespace

CharFontSystem* CreateFontFromPattern(FcPattern* pattern, FTLibrary library) {
  const std::string path = PatternString(pattern, FC_FILE);
  const std::string family = PatternString(pattern, FC_FAMILY);
  const std::string style = PatternString(pattern, FC_STYLE);
  const std::string postscript = PatternString(pattern, FC_POSTSCRIPT_NAME);
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) != FcResultMatch) charset = nullptr;

  // The count starts at 1 so that face 0 is tried, and an opened face sets the real number. For a
  // file of 3 faces whose last one matches, faces 0 and 1 are opened and closed, and face 2 makes
  // the font. If face 0 cannot be opened, the loop ends and the result is null.
  FT_Long faceCount = 1;
  for (FT_Long index = 0; index < faceCount; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
      std::printf("font: Error opening font '%s'\n", path.c_str());
      continue;
    }
    faceCount = face->num_faces;
    if (!IsScalableFace(face)) {
      std::printf("font: Not Scalable font '%s'\n", path.c_str());
      FT_Done_Face(face);
      continue;
    }
    const char* facePostscript = FT_Get_Postscript_Name(face);
    bool matches = false;
    // The family is compared only when the face has no PostScript name, because a regular and a
    // bold face can share one family.
    if (facePostscript != nullptr) {
      matches = equal_ignore_case(facePostscript, postscript);
    } else if (face->family_name != nullptr) {
      matches = equal_ignore_case(face->family_name, family);
    } else {
      std::printf("font: family are both invalid, skipped.\n");
    }
    if (!matches) {
      FT_Done_Face(face);
      continue;
    }
    // Colour faces are logged and kept here, while CharFontFTHelper drops them.
    if (IsColorFace(face)) std::printf("font: this font is colord '%s'\n", path.c_str());
    auto* font = new CharFontSystem(pattern, charset, static_cast<int>(face->num_glyphs));
    int weight = GetFaceWeight(face);
    std::unique_ptr<LocalizedName> names = ReadFontNames(face, path, static_cast<int>(index), &weight);
    font->SetFaceData(path, family, style, postscript, static_cast<int>(face->face_index & 0xFFFF),
                      static_cast<int>(index), weight, GetFaceSlant(face));
    font->SetLocalizedNames(std::move(names));
    FT_Done_Face(face);
    return font;
  }
  return nullptr;
}

std::vector<ICharFont*> ScanSystemFonts(const FontProgressCallback& progress) {
  std::vector<ICharFont*> fonts;
  FreeTypeLibrary library;
  if (library.Get() == nullptr) {
    std::printf("ERROR::FREETYPE: Could not init FreeType Library.\n");
    return fonts;
  }
  // The configuration returned is a new one that belongs to this function, so it is destroyed on
  // the way out.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return fonts;
  FcPattern* query = FcPatternCreate();
  // FcFontList puts only the listed properties into its patterns, so a key that
  // CreateFontFromPattern reads must be named here. The null ends the argument list.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_CHARSET,
                                          FC_OUTLINE, nullptr);
  FcFontSet* set = FcFontList(config, query, objects);
  if (set != nullptr) {
    // fontconfig's list order follows its caches; (file, index) order is the same on every run.
    std::vector<FcPattern*> patterns(set->fonts, set->fonts + set->nfont);
    auto key = [](FcPattern* p) {
      int index = 0;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      return std::make_pair(PatternString(p, FC_FILE), index);
    };
    std::stable_sort(patterns.begin(), patterns.end(), [&](FcPattern* a, FcPattern* b) { return key(a) < key(b); });
    for (FcPattern* pattern : patterns) {
      if (CharFontSystem* font = CreateFontFromPattern(pattern, library.Get())) {
        if (progress) progress(font);
        fonts.push_back(font);
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(query);
  FcConfigDestroy(config);
  return fonts;
}

}  // namespace brevanto
