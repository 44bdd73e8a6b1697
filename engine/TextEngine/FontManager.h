#pragma once
// The process-wide list of every font the text engine can draw with, its families, and the
// lookups the markup reader, the layout and the font pickers use.
//
// Threads: Init runs once on one thread and must finish before any other thread reads; after
// that every lookup only reads and needs no lock. AddFont/AddFonts change the list and must not
// run beside readers.
// Ownership: the manager owns every font in fonts() and every FamilySet; fallbackFonts and the
// families only point at those fonts. Unstable sorts tie-break on (path, face index) so serials,
// names and the default font are the same on every run.

#include <cstdint>
#include <functional>
#include <locale>
#include <string>
#include <vector>

#include "TextEngine/ICharFont.h"

namespace brevanto {

using FontProgressCallback = std::function<void(const ICharFont*)>;

class FamilySet {
 public:
  // Named after the faces' localized family; every face gets SetFamily(this).
  explicit FamilySet(std::vector<ICharFont*> faces);
  FamilySet(std::string name, std::vector<ICharFont*> faces);

  const std::string& name() const { return name_; }
  // Ascending by weight * 1000 + slant.
  const std::vector<ICharFont*>& fonts() const { return faces_; }
  size_t fontCount() const { return faces_.size(); }
  bool hasBold() const { return hasBold_; }
  bool hasItalic() const { return hasItalic_; }
  // Joins a face added after the build, keeping the family order.
  void AddFace(ICharFont* face);
  const std::string& Identity() const { return faces_.front()->Identity(); }
  ICharFont* PickFont(bool bold, bool italic) const;

 private:
  void Build();

  std::string name_;
  std::vector<ICharFont*> faces_;
  bool hasBold_ = false;
  bool hasItalic_ = false;
};

class FontManager {
 public:
  // The process-wide manager, created empty on first call.
  static FontManager& Instance();

  FontManager() = default;
  ~FontManager();
  FontManager(const FontManager&) = delete;
  FontManager& operator=(const FontManager&) = delete;

  // Scans the system fonts and each extra folder, then settles the list. Called once.
  void Init(const std::string& lang, const std::vector<std::string>& extraFolders,
            const FontProgressCallback& progress);
  // Takes the fonts (as Init does its scans' fonts) and settles the list: duplicates, names for
  // lang, numbering, serials, identities, the fallback order and the families.
  void Build(const std::string& lang, const std::vector<ICharFont*>& scanned);

  const std::vector<ICharFont*>& fonts() const { return fonts_; }
  const std::vector<ICharFont*>& fallbackFonts() const { return fallbackFonts_; }
  int64_t fontCount() const { return static_cast<int64_t>(fonts_.size()); }
  std::vector<ICharFont*> CopyFontList() const { return fonts_; }
  const std::vector<FamilySet*>& families() const { return families_; }
  void DumpFamilies() const;

  ICharFont* DefaultFont() const;
  ICharFont* FindByIdentity(const std::string& identity) const;
  ICharFont* FindByFamily(const std::string& family) const;
  ICharFont* FindByFamilyStyle(const std::string& family, const std::string& style) const;
  ICharFont* FindExact(const std::string& family, const std::string& style) const;
  // A negative face index accepts any face of the file.
  ICharFont* FindByPath(const std::string& path, int faceIndex) const;
  // After the build: takes ownership of a font it appends and completes it (names, serial,
  // identity, fallback entry, family). A font whose file is already listed (any face) is refused
  // and stays the caller's.
  void AddFont(ICharFont* font);
  void AddFonts(const std::vector<ICharFont*>& fonts);
  ICharFont* FontAt(int position) const;
  FamilySet* FamilyOf(const std::string& identity) const;
  int FamilyIndexOf(const std::string& identity) const;
  int IndexOfFamily(const FamilySet* family) const;
  ICharFont* FindFontWithGlyph(const ICharFont* styleFont, uint32_t codepoint) const;

  void RemoveDuplicates();
  void SelectLocalizedNames(const std::string& lang);
  void NumberEqualNames();
  void BuildFamilies();

 private:
  std::vector<ICharFont*> fonts_;          // owning, display order
  std::vector<ICharFont*> fallbackFonts_;  // most glyphs first
  std::vector<FamilySet*> families_;       // owning
  std::string lang_;                       // as settled by the build; names fonts added later
};

// A font of the list that has the glyph, nearest in style key to styleFont; see the .cpp.
ICharFont* FindFontWithGlyph(const std::vector<ICharFont*>& fonts, const ICharFont* styleFont, uint32_t codepoint);

// Compares two characters by their upper-case forms under a locale.
template <typename CharT>
struct case_equal {
  explicit case_equal(const std::locale& locale) : locale_(locale) {}
  bool operator()(CharT a, CharT b) const {
    const auto& ctype = std::use_facet<std::ctype<CharT>>(locale_);
    return ctype.toupper(a) == ctype.toupper(b);
  }
  const std::locale& locale_;
};

// Position of the first occurrence of query in text ignoring case, or -1 (also for an empty
// query in an empty text).
template <typename StringT>
int find_substr_ignore_case(const StringT& text, const StringT& query, const std::locale& locale = std::locale()) {
  if (query.size() > text.size()) return -1;
  case_equal<typename StringT::value_type> eq(locale);
  for (size_t p = 0; p + query.size() <= text.size(); ++p) {
    size_t i = 0;
    while (i < query.size() && eq(text[p + i], query[i])) ++i;
    if (i == query.size()) return p == text.size() ? -1 : static_cast<int>(p);
  }
  return -1;
}

// Equal length and equal bytes after ASCII lower-casing.
bool equal_ignore_case(const std::string& a, const std::string& b);

}  // namespace brevanto
