#pragma once
// Fonts installed on the system, found through fontconfig. Each keeps the fontconfig pattern it
// was made from (its "native font") and that pattern's character set for hasGlyph.

#include <vector>

#include "TextEngine/FontManager.h"
#include "TextEngine/FreeTypeUtils.h"

struct _FcPattern;
struct _FcCharSet;

namespace brevanto {

class CharFontSystem : public ICharFont {
 public:
  // Takes a reference on the pattern and the character set (either may be null).
  CharFontSystem(_FcPattern* pattern, _FcCharSet* charset, int glyphCount);
  ~CharFontSystem() override;

  bool hasGlyph(uint32_t codepoint) const override;
  int glyphCount() const override { return glyphCount_; }

  // The pattern behind a system font; null for a null font or a font of another kind. Owned by
  // the font: a caller that keeps it takes its own reference.
  static _FcPattern* NativeFont(const ICharFont* font);

 private:
  _FcPattern* pattern_;
  _FcCharSet* charset_;
  int glyphCount_;
};

// Matches the pattern's file against its PostScript (or family) name and makes the font; null
// when no face of the file matches.
CharFontSystem* CreateFontFromPattern(_FcPattern* pattern, FTLibrary library);

// Every font fontconfig lists (configuration read at call time, so FONTCONFIG_FILE applies), in
// (file, index) order; the caller owns them.
std::vector<ICharFont*> ScanSystemFonts(const FontProgressCallback& progress);

}  // namespace brevanto
