#pragma once
// Cuts rich text into runs that can be shaped in one call: one resolved font, one script and one
// size each, with line breaks turned into break segments. Stateless.

#include <cstdint>
#include <functional>
#include <vector>

#include "TextEngine/CharData.h"

namespace brevanto {

class ICharFont;

// A kept character and its position in the caller's CharData sequence (dropped characters are
// counted too). font is the character's own font, not the resolved one.
struct PrivCharData : CharData {
  int32_t index = -1;
};

struct AnalyzerPriv {
  PrivCharData data;
  uint32_t script = 0;  // HarfBuzz script tag
  ICharFont* resolvedFont = nullptr;

  uint32_t codepoint() const { return data.codepoint; }
  uint32_t fontsize() const { return data.size; }
};

struct CharSegment {
  std::vector<PrivCharData> chars;  // logical order; empty for a break segment
  uint32_t script = 0;
  ICharFont* font = nullptr;  // resolved; null only when the default font is null
  bool beginsLine = false;    // first run after a line break inside the text
  bool isBreak = false;       // stands for one line break
};

// A font that can draw the code point, chosen with the given font's style in mind; may be null.
using FontFallback = std::function<ICharFont*(const ICharFont* font, char32_t codepoint)>;

std::vector<CharSegment> BuildCharSegments(const std::vector<CharData>& chars, const FontFallback& fallback,
                                           ICharFont* defaultFont);
bool IsDefaultIgnorable(uint32_t codepoint);
// For a line break at k: the position of the last line break of the unbroken run starting there.
size_t LastNewlineIndex(const std::vector<AnalyzerPriv>& records, size_t k);

}  // namespace brevanto
