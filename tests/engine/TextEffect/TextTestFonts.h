/*
 * Loads the faces of one installed font file through FreeType on first use and builds runs of
 * characters that share the first of them. Text asks Sans for the font of a character, so the run
 * that comes first pays for the load and later ones reuse it. If no face was loaded, at(0) throws.
 */
#pragma once
// DejaVu Sans read from the installed file, kept for the whole process, and styled text in it.

#include <memory>
#include <string>
#include <vector>

#include "TextEngine/CharData.h"
#include "TextEngine/CharFontFT.h"
#include "TextEngine/FreeTypeUtils.h"

namespace texttest {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline brevanto::ICharFont* Sans() {
  // The static vector owns the fonts, so callers hold plain pointers and must not delete them.
  static std::vector<std::unique_ptr<brevanto::CharFontFT>> owned = [] {
    brevanto::FreeTypeLibrary library;
    std::vector<std::unique_ptr<brevanto::CharFontFT>> fonts;
    for (brevanto::CharFontFT* f : brevanto::CharFontFTHelper::GetFontFromPath(library.Get(), kSans))
      fonts.emplace_back(f);
    return fonts;
  }();
  return owned.at(0).get();
}

inline std::vector<brevanto::CharData> Text(const std::u32string& text, uint32_t size = 100,
                                            uint32_t color = 0xFFFFFFFFu) {
  std::vector<brevanto::CharData> chars;
  for (char32_t c : text) {
    brevanto::CharData d;
    d.codepoint = c;
    d.font = Sans();
    d.size = size;
    d.color = color;
    chars.push_back(d);
  }
  return chars;
}

}  // namespace texttest
