/*
 * Holds the face data supplied by back-ends, derives names, a style key and an identity from it,
 * and chooses among the faces of a family. SetFaceData comes first, SelectNames then picks the
 * names for a language, and PickVariant searches the family once one is set. StyleKey and Identity
 * cache their first result and no setter clears it, so weight, slant, names and face index have to
 * be final before they are called.
 */
#include "TextEngine/ICharFont.h"

#include <cctype>
#include <cstdio>
#include <ostream>
#include <vector>

#include "Base/MD5.h"
#include "TextEngine/FontManager.h"

namespace brevanto {

const StyleWeight StyleWeightTable[12] = {
    {"ExtraBlack", 950}, {"Black", 900},  {"ExtraBold", 800}, {"Bold", 700},   {"SemiBold", 600},   {"Medium", 500},
    {"Normal", 400},     {"Regular", 400}, {"SemiLight", 350}, {"Light", 300}, {"ExtraLight", 200}, {"Thin", 100},
};

ICharFont::~ICharFont() = default;

bool ICharFont::hasGlyph(uint32_t) const { return false; }
int ICharFont::glyphCount() const { return 0; }

void ICharFont::SetFaceData(std::string path, std::string familyName, std::string styleName,
                            std::string postscriptName, int faceIndex, int openIndex, int weight, int slant) {
  path_ = std::move(path);
  familyName_ = std::move(familyName);
  styleName_ = std::move(styleName);
  postscriptName_ = std::move(postscriptName);
  faceIndex_ = faceIndex;
  openIndex_ = openIndex;
  weight_ = weight;
  slant_ = slant;
}

// Slant 110 and weight 700 give 110 * 1024 + 700 = 113340. The masked result cannot be negative,
// so -1 can stand for "not computed yet".
int ICharFont::StyleKey() const {
  if (styleKey_ == -1) styleKey_ = ((slant_ & 0x3FF) << 10) | (weight_ & 0x3FF);
  return styleKey_;
}

const std::string& ICharFont::Identity() const {
  if (!identity_.empty()) return identity_;
  char tail[64];
  // glyphCount() is virtual, so the key takes the derived font's count. The path and the localized
  // names stay out of the key, so neither another file location nor another language changes the
  // identity.
  std::snprintf(tail, sizeof(tail), "_face:%d_number:%d", faceIndex_, glyphCount());
  const std::string key = familyName_ + "_" + styleName_ + "_" + postscriptName_ + tail;
  unsigned char digest[16];
  MD5(key.data(), key.size(), digest);
  char text[64];
  std::snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02XV%d",
                digest[0], digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7], digest[8],
                digest[9], digest[10], digest[11], digest[12], digest[13], digest[14], digest[15], faceIndex_);
  identity_ = text;
  return identity_;
}

void ICharFont::BuildDisplayName() {
  if (localizedFamily_.empty())
    name_ = "Undef Name";
  else if (localizedStyle_.empty())
    name_ = localizedFamily_;
  else
    name_ = familyName_ + " " + styleName_;
}

// A non-empty name_ ends the call at once, even one put there by SetName, so this has to run
// before any renaming. The family and style fallbacks are filled in before BuildDisplayName, which
// reads them.
void ICharFont::SelectNames(const std::string& lang) {
  if (!name_.empty()) return;
  if (!localizedNames_) {
    localizedFamily_ = familyName_;
    localizedStyle_ = styleName_;
    BuildDisplayName();
    return;
  }
  std::string tag = lang;
  // Lower-casing comes before the test below, so "ZH" also ends up as "zh-cn".
  for (char& c : tag)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (tag == "zh") tag = "zh-cn";
  name_ = localizedNames_->Get(0, tag);
  localizedFamily_ = localizedNames_->Get(1, tag);
  localizedStyle_ = localizedNames_->Get(2, tag);
  if (localizedFamily_.empty()) localizedFamily_ = familyName_;
  if (localizedStyle_.empty()) localizedStyle_ = styleName_;
  if (name_.empty()) BuildDisplayName();
}

// The style name moves the weight in one direction only: "Bold" lifts 400 to 700 but leaves 800
// alone, and "Light" lowers 400 to 300 but leaves 250 alone. A name that matches no row changes
// nothing.
void ICharFont::AdjustWeightByStyleName() {
  for (const StyleWeight& row : StyleWeightTable) {
    if (!equal_ignore_case(styleName_, row.name)) continue;
    if (row.weight > 400) {
      if (weight_ < row.weight) weight_ = row.weight;
    } else if (weight_ > row.weight) {
      weight_ = row.weight;
    }
    return;
  }
}

namespace {

bool IsRegularUpright(const ICharFont* f) { return f->weight() <= 400 && f->slant() <= 0; }

// Prefers the font itself, then the heaviest upright face of weight 400 or less, so 400 wins over
// 300. Equal weights keep the earlier face; the result is null when no face qualifies.
ICharFont* FindRegular(const std::vector<ICharFont*>& faces, ICharFont* self) {
  if (IsRegularUpright(self)) return self;
  ICharFont* best = nullptr;
  for (ICharFont* f : faces)
    if (IsRegularUpright(f) && (best == nullptr || f->weight() > best->weight())) best = f;
  return best;
}

// Takes the last upright face in list order without looking at its weight, so the result depends
// on how the family orders its faces. The list must not be empty, because the fallback reads its
// last element.
ICharFont* FindBold(const std::vector<ICharFont*>& faces) {
  for (auto it = faces.rbegin(); it != faces.rend(); ++it)
    if ((*it)->slant() == 0) return *it;
  return faces.back();
}

ICharFont* FindBoldItalic(const std::vector<ICharFont*>& faces) {
  ICharFont* best = nullptr;
  for (ICharFont* f : faces)
    if (f->IsBold() && f->IsItalic() && (best == nullptr || f->weight() > best->weight())) best = f;
  return best;
}

// The first pass avoids bold italics; the second accepts them rather than lose the slant.
ICharFont* FindItalic(const std::vector<ICharFont*>& faces) {
  for (auto it = faces.rbegin(); it != faces.rend(); ++it)
    if ((*it)->IsItalic() && !(*it)->IsBold()) return *it;
  for (auto it = faces.rbegin(); it != faces.rend(); ++it)
    if ((*it)->IsItalic()) return *it;
  return nullptr;
}

}  // namespace

// A missing bold italic or regular face falls back to FindBold; a missing italic falls back to a
// regular face and then to this font. A failed search is therefore not passed on as null.
ICharFont* ICharFont::PickVariant(bool bold, bool italic) {
  // A font outside any family is its own only face.
  if (family_ == nullptr || family_->fontCount() <= 1) return this;
  const std::vector<ICharFont*>& faces = family_->fonts();
  ICharFont* found = nullptr;
  if (!bold && !italic) {
    found = FindRegular(faces, this);
    if (found == nullptr) found = FindBold(faces);
  } else if (bold && italic) {
    found = FindBoldItalic(faces);
    if (found == nullptr) found = FindBold(faces);
  } else if (bold) {
    found = FindBold(faces);
  } else {
    found = FindItalic(faces);
    if (found == nullptr) found = FindRegular(faces, this);
    if (found == nullptr) found = this;
  }
  return found;
}

std::ostream& operator<<(std::ostream& out, const ICharFont& font) {
  return out << "font(" << font.familyName() << "," << font.styleName() << "," << font.postscriptName() << ","
             << font.faceIndex() << "," << font.slant() << "," << font.weight() << ")\n";
}

std::ostream& operator<<(std::ostream& out, const ICharFont* font) {
  if (font == nullptr) return out << "font(nullptr)";
  return out << *font;
}

}  // namespace brevanto
