#pragma once
// Fonts read with FreeType from font files in extra font folders, and the name reader both font
// back-ends share.

#include <memory>
#include <string>
#include <vector>

#include "TextEngine/FontManager.h"
#include "TextEngine/FreeTypeUtils.h"

namespace brevanto {

class CharFontFT : public ICharFont {
 public:
  CharFontFT(std::vector<CodepointRange> ranges, int glyphCount)
      : ranges_(std::move(ranges)), glyphCount_(glyphCount) {}

  bool hasGlyph(uint32_t codepoint) const override { return RangesContain(ranges_, codepoint); }
  int glyphCount() const override { return glyphCount_; }

 private:
  std::vector<CodepointRange> ranges_;
  int glyphCount_;
};

struct CharFontFTHelper {
  // Null for a null face and for faces that are not scalable or carry colour glyphs. The font
  // keeps no FreeType object; the caller closes the face.
  static CharFontFT* GetFontFromFace(FTFace face, int faceIndex, const std::string& path);
  // One font per usable face of the file; none for a file that is not a font.
  static std::vector<CharFontFT*> GetFontFromPath(FTLibrary library, const std::string& path);
};

// Fonts of every file in the folder and its sub-folders (entries starting with "." skipped), in
// walk order; the caller owns them.
std::vector<ICharFont*> SearchExtraFolderFonts(const std::string& folder, const FontProgressCallback& progress);

// The face's names per language from its fontconfig pattern. When the pattern carries a weight,
// its OpenType value replaces *weight.
std::unique_ptr<LocalizedName> ReadFontNames(FTFace face, const std::string& path, int faceIndex, int* weight);

}  // namespace brevanto
