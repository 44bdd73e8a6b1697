#pragma once
// One font face as the text engine sees it: its file, its own and localized names, weight,
// slant, a stable identity string and glyph coverage.
//
// Threads: back-ends create fonts and the font manager completes them on one thread during its
// build; afterwards they are read-only from any thread, except the style key, which is filled on
// first use from values that no longer change.
// Ownership: the font owns its LocalizedName; its FamilySet belongs to the font manager.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "TextEngine/LocalizedName.h"

namespace brevanto {

class FamilySet;

struct StyleWeight {
  const char* name;
  int weight;
};
// Style names matched (ignoring ASCII case) by AdjustWeightByStyleName, first match wins.
extern const StyleWeight StyleWeightTable[12];

class ICharFont {
 public:
  ICharFont() = default;
  virtual ~ICharFont();
  ICharFont(const ICharFont&) = delete;
  ICharFont& operator=(const ICharFont&) = delete;

  virtual bool hasGlyph(uint32_t codepoint) const;
  virtual int glyphCount() const;

  const std::string& path() const { return path_; }
  const std::string& familyName() const { return familyName_; }
  const std::string& styleName() const { return styleName_; }
  const std::string& postscriptName() const { return postscriptName_; }
  int faceIndex() const { return faceIndex_; }
  int openIndex() const { return openIndex_; }
  int weight() const { return weight_; }
  int slant() const { return slant_; }
  int serial() const { return serial_; }
  const std::string& Name() const { return name_; }
  const std::string& localizedFamily() const { return localizedFamily_; }
  const std::string& localizedStyle() const { return localizedStyle_; }
  FamilySet* family() const { return family_; }
  const LocalizedName* localizedNames() const { return localizedNames_.get(); }

  bool IsBold() const { return weight_ > 400; }
  bool IsItalic() const { return slant_ > 0; }
  // (slant & 0x3FF) << 10 | (weight & 0x3FF), cached on first call: a slant difference outweighs
  // any weight difference.
  int StyleKey() const;

  void SetSerial(int serial) { serial_ = serial; }
  void SetWeight(int weight) { weight_ = weight; }
  void SetFamily(FamilySet* family) { family_ = family; }
  void SetLocalizedNames(std::unique_ptr<LocalizedName> names) { localizedNames_ = std::move(names); }
  // The manager renames fonts whose display names collide.
  void SetName(std::string name) { name_ = std::move(name); }

  // 32 upper-case hex digits of an MD5 over the face's own names, face index and glyph count,
  // then "V" and the face index. Cached on first call.
  const std::string& Identity() const;
  // Chooses the display, family and style names for lang once; later calls change nothing.
  void SelectNames(const std::string& lang);
  void BuildDisplayName();
  void AdjustWeightByStyleName();
  // The face of this font's family that serves a bold and italic request.
  ICharFont* PickVariant(bool bold, bool italic);

  // Filled by the back-ends that create the font.
  void SetFaceData(std::string path, std::string familyName, std::string styleName, std::string postscriptName,
                   int faceIndex, int openIndex, int weight, int slant);

 private:
  std::string path_;
  std::string familyName_;
  std::string styleName_;
  std::string postscriptName_;
  mutable std::string identity_;
  std::unique_ptr<LocalizedName> localizedNames_;
  int faceIndex_ = -1;
  int openIndex_ = -1;
  int weight_ = 0;
  int slant_ = 0;
  mutable int styleKey_ = -1;
  int serial_ = 0;
  std::string name_;
  std::string localizedFamily_;
  std::string localizedStyle_;
  FamilySet* family_ = nullptr;
};

// "font(family,style,postscript,faceIndex,slant,weight)" and a line break; a null pointer writes
// "font(nullptr)".
std::ostream& operator<<(std::ostream& out, const ICharFont& font);
std::ostream& operator<<(std::ostream& out, const ICharFont* font);

}  // namespace brevanto
