#pragma once
// A thin shared layer over FreeType: the library holder, code point coverage of a face, weight,
// slant and kind of a face, character sizes, and line-break characters. FreeType's headers stay
// in the .cpp files; FT_Face and FT_Library are pointers to these records.

#include <cstdint>
#include <vector>

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace brevanto {

using FTFace = FT_FaceRec_*;
using FTLibrary = FT_LibraryRec_*;

struct CodepointRange {
  uint32_t first;
  uint32_t last;  // inclusive
};

// Owns one FreeType library; Get() is null when initialisation failed. One owner at a time.
class FreeTypeLibrary {
 public:
  FreeTypeLibrary();
  ~FreeTypeLibrary();
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

  FTLibrary Get() const { return library_; }

 private:
  FTLibrary library_ = nullptr;
};

// Glyph resolution of FreeType character sizes, in dots per inch.
constexpr unsigned GlyphResolution() { return 72; }

// Ascending, non-overlapping runs of the codes the face's active character map maps to a glyph.
std::vector<CodepointRange> GetCodepointRanges(FTFace face);
bool RangesContain(const std::vector<CodepointRange>& ranges, uint32_t codepoint);
// OS/2 weight class when valid, else 700 or 400 from the bold style flag.
int GetFaceWeight(FTFace face);
// 110 for an italic face, else 0.
int GetFaceSlant(FTFace face);
bool IsScalableFace(FTFace face);
bool IsColorFace(FTFace face);
bool HasColorBitmapTable(FTFace face);
// Size in points, at GlyphResolution(); a failure leaves the face's size as it was.
void SetFaceCharSize(FTFace face, double size);
bool IsLineBreak(uint32_t codepoint);

}  // namespace brevanto
