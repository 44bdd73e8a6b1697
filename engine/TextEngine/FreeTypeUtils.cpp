/*
 * Wraps FreeType's C calls so that callers deal in plain numbers, flags and code point ranges. The
 * helpers keep no state between calls; the library in FreeTypeLibrary is the one thing owned here,
 * freed by its destructor. Faces are borrowed and must not be null, since their fields are read
 * unchecked.
 */
#include "TextEngine/FreeTypeUtils.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdio>

namespace brevanto {

FreeTypeLibrary::FreeTypeLibrary() {
  if (FT_Init_FreeType(&library_) != 0) {
    std::fputs("ERROR::FREETYPE: Could not init FreeType Library\n", stdout);
    library_ = nullptr;
  }
}

FreeTypeLibrary::~FreeTypeLibrary() {
  if (library_ != nullptr) FT_Done_FreeType(library_);
  library_ = nullptr;
}

// FreeType reports glyph 0 when the character map is exhausted, which ends the walk. Codes 65, 66,
// 67 and 97 give {65, 67} and {97, 97}; the last run is pushed after the loop because no gap
// follows it.
std::vector<CodepointRange> GetCodepointRanges(FTFace face) {
  std::vector<uint32_t> codes;
  codes.reserve(static_cast<size_t>(std::max<FT_Long>(face->num_glyphs, 0)));
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face, &glyph);
  while (glyph != 0) {
    codes.push_back(static_cast<uint32_t>(code));
    code = FT_Get_Next_Char(face, code, &glyph);
  }
  std::vector<CodepointRange> ranges;
  if (codes.empty()) return ranges;
  std::sort(codes.begin(), codes.end());
  uint32_t first = codes[0];
  for (size_t i = 1; i < codes.size(); ++i) {
    if (codes[i] != codes[i - 1] + 1) {
      ranges.push_back({first, codes[i - 1]});
      first = codes[i];
    }
  }
  ranges.push_back({first, codes.back()});
  return ranges;
}

bool RangesContain(const std::vector<CodepointRange>& ranges, uint32_t codepoint) {
  for (const CodepointRange& r : ranges)
    if (r.first <= codepoint && r.last >= codepoint) return true;
  return false;
}

int GetFaceWeight(FTFace face) {
  // FreeType can mark a missing OS/2 table with version 0xFFFF, so a non-null pointer alone is not
  // enough.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass != 0) return os2->usWeightClass;
  return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
}

int GetFaceSlant(FTFace face) { return (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 110 : 0; }

bool IsScalableFace(FTFace face) { return FT_IS_SCALABLE(face); }

bool IsColorFace(FTFace face) { return FT_HAS_COLOR(face); }

bool HasColorBitmapTable(FTFace face) {
  FT_ULong length = 0;
  // With a null buffer and length 0, FreeType copies nothing and just reports the table's size.
  if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('C', 'B', 'D', 'T'), 0, nullptr, &length) != 0) return false;
  return length != 0;
}

void SetFaceCharSize(FTFace face, double size) {
  // FreeType takes 26.6 fixed point, so 12.5 becomes 800. A width of 0 means the same as the
  // height.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(64 * size), GlyphResolution(), GlyphResolution());
}

bool IsLineBreak(uint32_t codepoint) { return codepoint == 10 || codepoint == 13; }

}  // namespace brevanto
