/*
 * Collects the fonts of the system and of extra folders into one settled list and answers lookups
 * on it. Init scans and hands the result to Build, whose steps run in a fixed order because each
 * reads what earlier ones settled: duplicates go first, then names are chosen and numbered, then
 * serials are given, and the fallback order and families come last. Lookups walk the list in
 * display order, so the first match wins. Loose lookups by identity, family or style end at the
 * default font, while the exact and path lookups return null on a miss.
 */
#include "TextEngine/FontManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Base/LogSink.h"
#include "TextEngine/CharFontFT.h"
#include "TextEngine/CharFontSystem.h"

namespace brevanto {

namespace {

// The library sorts are unstable; breaking ties on the file keeps every run's order the same.
bool SameFileBefore(const ICharFont* a, const ICharFont* b) {
  if (a->path() != b->path()) return a->path() < b->path();
  return a->faceIndex() < b->faceIndex();
}

bool NameBefore(const ICharFont* a, const ICharFont* b) {
  const int c = a->Name().compare(b->Name());
  if (c != 0) return c < 0;
  return SameFileBefore(a, b);
}

// More glyphs sort first, which makes the front of the fallback list, the default font, the one
// with the widest coverage.
bool FallbackBefore(const ICharFont* a, const ICharFont* b) {
  if (a->glyphCount() != b->glyphCount()) return a->glyphCount() > b->glyphCount();
  return SameFileBefore(a, b);
}

// Weight dominates and slant separates faces of equal weight as long as it stays below 1000:
// weight 400 with slant 0 gives 400000, weight 400 with slant 100 gives 400100, weight 700 with
// slant 0 gives 700000.
int FamilyOrderKey(const ICharFont* f) { return f->weight() * 1000 + f->slant(); }

}  // namespace

// ---- FamilySet ----

FamilySet::FamilySet(std::vector<ICharFont*> faces) : faces_(std::move(faces)) {
  // The list must not be empty. The name comes from the last face as passed in, before Build
  // sorts; BuildFamilies passes faces that share one localized family, so any of them would give
  // the same name.
  name_ = faces_.back()->localizedFamily();
  Build();
}

FamilySet::FamilySet(std::string name, std::vector<ICharFont*> faces)
    : name_(std::move(name)), faces_(std::move(faces)) {
  Build();
}

void FamilySet::AddFace(ICharFont* face) {
  faces_.push_back(face);
  Build();
}

// Runs again over the whole set after each added face. That works because the flags are only ever
// switched on and setting the family twice changes nothing. Any weight above 400 counts as bold
// here, so 500 does too.
void FamilySet::Build() {
  for (ICharFont* face : faces_) {
    if (face->weight() > 400) hasBold_ = true;
    if (face->slant() > 0) hasItalic_ = true;
    face->SetFamily(this);
  }
  std::sort(faces_.begin(), faces_.end(), [](const ICharFont* a, const ICharFont* b) {
    const int ka = FamilyOrderKey(a), kb = FamilyOrderKey(b);
    return ka != kb ? ka < kb : SameFileBefore(a, b);
  });
}

// A family with one face returns it whatever style is asked for. Otherwise the search for a
// variant starts from the first upright face of weight 400, or, if there is none, from the last
// face in family order, which is the heaviest.
ICharFont* FamilySet::PickFont(bool bold, bool italic) const {
  if (faces_.size() == 1) return faces_.front();
  ICharFont* base = faces_.back();
  for (ICharFont* f : faces_) {
    if (f->weight() == 400 && !f->IsItalic()) {
      base = f;
      break;
    }
  }
  return base->PickVariant(bold, italic);
}

// ---- FontManager: build ----

FontManager& FontManager::Instance() {
  static FontManager manager;
  return manager;
}

FontManager::~FontManager() {
  // Each font is freed once, through the owning list; the fallback list only points at them, and
  // deleting a FamilySet leaves its faces alone.
  for (ICharFont* font : fonts_) delete font;
  fonts_.clear();
  fallbackFonts_.clear();
  for (FamilySet* family : families_) delete family;
  families_.clear();
}

void FontManager::Init(const std::string& lang, const std::vector<std::string>& extraFolders,
                       const FontProgressCallback& progress) {
  std::fputs("font: running in debug mode.\n", stderr);
  // System fonts go in ahead of the extra folders, and RemoveDuplicates keeps the first of two
  // equal entries, so a system font wins over the same file found again in a folder.
  std::vector<ICharFont*> scanned = ScanSystemFonts(progress);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "scan system fonts:%ld", static_cast<long>(scanned.size()));
  for (const std::string& folder : extraFolders) {
    std::vector<ICharFont*> extra = SearchExtraFolderFonts(folder, progress);
    scanned.reserve(scanned.size() + extra.size());
    scanned.insert(scanned.end(), extra.begin(), extra.end());
    LogPrint(LOG_INFO, __FILE__, __LINE__, "scan extra fonts:%ld,%s", static_cast<long>(extra.size()),
             folder.c_str());
  }
  Build(lang, scanned);
}

void FontManager::Build(const std::string& lang, const std::vector<ICharFont*>& scanned) {
  fonts_.reserve(fonts_.size() + scanned.size());
  fonts_.insert(fonts_.end(), scanned.begin(), scanned.end());
  // The word "default" in any letter case stands for English. The settled value is kept in lang_
  // so that AddFont later picks names in the same language.
  const std::string settled = equal_ignore_case(lang, "default") ? std::string("en") : lang;
  lang_ = settled;
  RemoveDuplicates();
  SelectLocalizedNames(settled);
  NumberEqualNames();
  // Serials follow the display order, so they can be given only after duplicates are gone and the
  // names are sorted.
  int serial = 0;
  for (ICharFont* font : fonts_) {
    font->SetSerial(serial++);
    font->Identity();
    // Comes before BuildFamilies, which reads the weights for its order and bold flags.
    font->AdjustWeightByStyleName();
  }
  fallbackFonts_.clear();
  fallbackFonts_.reserve(fonts_.size());
  fallbackFonts_.insert(fallbackFonts_.end(), fonts_.begin(), fonts_.end());
  std::sort(fallbackFonts_.begin(), fallbackFonts_.end(), FallbackBefore);
  BuildFamilies();
  LogPrint(LOG_INFO, __FILE__, __LINE__, "total get %ld font", static_cast<long>(fonts_.size()));
}

// Only the same file with the same face index counts as a duplicate. Equal fonts in different
// files both stay and are told apart by NumberEqualNames. A dropped font is deleted here, so
// pointers from the scan may no longer be valid after Build.
void FontManager::RemoveDuplicates() {
  std::vector<ICharFont*> kept;
  kept.reserve(fonts_.size());
  for (ICharFont* font : fonts_) {
    const bool duplicate = std::any_of(kept.begin(), kept.end(), [font](const ICharFont* k) {
      return k->faceIndex() == font->faceIndex() && k->path() == font->path();
    });
    if (duplicate)
      delete font;
    else
      kept.push_back(font);
  }
  std::fprintf(stderr, "find %d same fonts\n", static_cast<int>(fonts_.size() - kept.size()));
  fonts_ = std::move(kept);
}

// Puts fonts that have a name in the wanted language, or in its prefix, ahead of all others, with
// each group sorted by name.
void FontManager::SelectLocalizedNames(const std::string& lang) {
  const std::string prefix = LanguagePrefix(lang);
  std::vector<ICharFont*> first, second;
  for (ICharFont* font : fonts_) {
    const LocalizedName* names = font->localizedNames();
    const bool local = names != nullptr && (names->Has(0, lang) || (prefix != lang && names->Has(0, prefix)));
    (local ? first : second).push_back(font);
  }
  // Must come before the sorts, which compare the names chosen here.
  for (ICharFont* font : fonts_) font->SelectNames(lang);
  std::sort(first.begin(), first.end(), NameBefore);
  std::sort(second.begin(), second.end(), NameBefore);
  fonts_ = std::move(first);
  fonts_.insert(fonts_.end(), second.begin(), second.end());
}

void FontManager::NumberEqualNames() {
  if (fonts_.empty()) return;
  // Works on a sorted copy because equal names may sit apart in the list, one in each language
  // group. The display order itself stays as it was.
  std::vector<ICharFont*> sorted = fonts_;
  std::sort(sorted.begin(), sorted.end(), NameBefore);
  // The head's name is read before any rename of its run.
  std::string headName = sorted[0]->Name();
  size_t head = 0;
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i]->Name() != headName) {
      head = i;
      headName = sorted[i]->Name();
      continue;
    }
    char suffix[32];
    // The first font of a run keeps its plain name and the others count from 1: three fonts called
    // "Sans" become "Sans", "Sans (1)" and "Sans (2)".
    std::snprintf(suffix, sizeof(suffix), " (%lu)", static_cast<unsigned long>(i - head));
    sorted[i]->SetName(sorted[i]->Name() + suffix);
  }
}

// Groups fonts by equal localized family. Every font lands in exactly one new set, whose
// constructor replaces its family pointer, so none is left pointing at a set deleted here.
// Families are ordered by their first font in the list.
void FontManager::BuildFamilies() {
  for (FamilySet* family : families_) delete family;
  families_.clear();
  families_.reserve(fonts_.size() / 3);
  std::vector<ICharFont*> work = fonts_;
  std::vector<bool> taken(work.size(), false);
  for (size_t i = 0; i < work.size(); ++i) {
    if (taken[i]) continue;
    std::vector<ICharFont*> faces{work[i]};
    for (size_t j = i + 1; j < work.size(); ++j) {
      if (!taken[j] && work[j]->localizedFamily() == work[i]->localizedFamily()) {
        faces.push_back(work[j]);
        taken[j] = true;
      }
    }
    families_.push_back(new FamilySet(std::move(faces)));
  }
}

void FontManager::DumpFamilies() const {
  for (const FamilySet* family : families_) {
    if (family->fontCount() == 1) {
      std::cout << "Font: " << family->name() << "," << family->fonts().front()->localizedStyle() << std::endl;
    } else {
      std::cout << "Font: " << family->name() << std::endl;
      for (const ICharFont* face : family->fonts()) std::cout << "    ->: " << face->localizedStyle() << std::endl;
    }
  }
}

// ---- FontManager: lookups ----

ICharFont* FontManager::DefaultFont() const { return fallbackFonts_.empty() ? nullptr : fallbackFonts_.front(); }

// An unknown identity gives the default font, so a caller cannot tell a miss from a hit by the
// result. Null comes back only when there are no fonts.
ICharFont* FontManager::FindByIdentity(const std::string& identity) const {
  for (ICharFont* font : fonts_)
    if (font->Identity() == identity) return font;
  return DefaultFont();
}

// Matches part of a name: "mono" finds "Sans Mono". An empty family matches the first font whose
// family name is not empty.
ICharFont* FontManager::FindByFamily(const std::string& family) const {
  for (ICharFont* font : fonts_)
    if (find_substr_ignore_case(font->familyName(), family, std::locale()) >= 0) return font;
  return DefaultFont();
}

// Both parts must match on the same font. If the family exists without the style, the result is
// the default font, not another face of that family.
ICharFont* FontManager::FindByFamilyStyle(const std::string& family, const std::string& style) const {
  if (style.empty()) return FindByFamily(family);
  for (ICharFont* font : fonts_)
    if (find_substr_ignore_case(font->familyName(), family, std::locale()) >= 0 &&
        find_substr_ignore_case(font->styleName(), style, std::locale()) >= 0)
      return font;
  return DefaultFont();
}

// Compares whole names, unlike FindByFamilyStyle. An empty style accepts the first face of the
// family.
ICharFont* FontManager::FindExact(const std::string& family, const std::string& style) const {
  for (ICharFont* font : fonts_)
    if (equal_ignore_case(font->familyName(), family) && (style.empty() || equal_ignore_case(font->styleName(), style)))
      return font;
  return nullptr;
}

ICharFont* FontManager::FindByPath(const std::string& path, int faceIndex) const {
  for (ICharFont* font : fonts_)
    if (font->path() == path && (faceIndex < 0 || font->faceIndex() == faceIndex)) return font;
  return nullptr;
}

void FontManager::AddFont(ICharFont* font) {
  if (FindByPath(font->path(), -1) != nullptr) return;
  // A font added after the build gets what the build gives every font, so the lookups that
  // read serials, identities, the fallback list or families find it too.
  font->SelectNames(lang_);
  // Serials of the build run from 0 to size - 1, so the size before the append is the next free
  // one.
  font->SetSerial(static_cast<int>(fonts_.size()));
  font->Identity();
  font->AdjustWeightByStyleName();
  fonts_.push_back(font);
  // Inserting at the sorted place keeps the most-glyphs-first order, so a font with more glyphs
  // than the others becomes the new default.
  fallbackFonts_.insert(std::upper_bound(fallbackFonts_.begin(), fallbackFonts_.end(), font, FallbackBefore), font);
  for (FamilySet* family : families_) {
    if (family->name() == font->localizedFamily()) {
      family->AddFace(font);
      return;
    }
  }
  // New families go to the end, which keeps the indexes given by IndexOfFamily valid.
  families_.push_back(new FamilySet(std::vector<ICharFont*>{font}));
}

void FontManager::AddFonts(const std::vector<ICharFont*>& fonts) {
  fonts_.reserve(fonts_.size() + fonts.size());
  for (ICharFont* font : fonts) AddFont(font);
}

ICharFont* FontManager::FontAt(int position) const {
  if (position < 0 || static_cast<size_t>(position) >= fonts_.size()) return nullptr;
  return fonts_[static_cast<size_t>(position)];
}

// Because FindByIdentity falls back, an unknown identity gives the default font's family.
FamilySet* FontManager::FamilyOf(const std::string& identity) const {
  const ICharFont* font = FindByIdentity(identity);
  return font != nullptr ? font->family() : nullptr;
}

int FontManager::FamilyIndexOf(const std::string& identity) const { return IndexOfFamily(FamilyOf(identity)); }

int FontManager::IndexOfFamily(const FamilySet* family) const {
  if (family == nullptr) return -1;
  auto it = std::find(families_.begin(), families_.end(), family);
  return it == families_.end() ? -1 : static_cast<int>(it - families_.begin());
}

ICharFont* FontManager::FindFontWithGlyph(const ICharFont* styleFont, uint32_t codepoint) const {
  // The qualified name is needed: inside the class the member of the same name hides the free
  // function.
  return brevanto::FindFontWithGlyph(fallbackFonts_, styleFont, codepoint);
}

// ---- font choice and name matching ----

ICharFont* FindFontWithGlyph(const std::vector<ICharFont*>& fonts, const ICharFont* styleFont, uint32_t codepoint) {
  // Without a style the list order alone decides, and null means that no font has the glyph.
  if (styleFont == nullptr) {
    for (ICharFont* font : fonts)
      if (font->hasGlyph(codepoint)) return font;
    return nullptr;
  }
  struct SortItem {
    int distance;
    ICharFont* font;
  };
  const int target = styleFont->StyleKey();
  std::vector<SortItem> candidates;
  for (ICharFont* font : fonts) {
    if (!font->hasGlyph(codepoint)) continue;
    // The smallest gap between style keys wins: for a target of 400, a font at 300 (gap 100) beats
    // one at 700 (gap 300). A gap of 0 cannot be beaten and ends the search.
    const int distance = std::abs(font->StyleKey() - target);
    if (distance == 0) return font;
    candidates.push_back({distance, font});
  }
  if (!candidates.empty()) {
    // Stable, so among equal distances the caller's order (most glyphs first) decides.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const SortItem& a, const SortItem& b) { return a.distance < b.distance; });
    return candidates.front().font;
  }
  // With a style given, a code point that no font has still yields the first font, so a non-null
  // result does not prove that the glyph exists.
  return fonts.empty() ? nullptr : fonts.front();
}

bool equal_ignore_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, byte by byte and without a locale; accented letters in UTF-8 must
    // match exactly.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace brevanto
