// FreeType face reads against FreeType's own answers on DejaVu Sans.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "TextEngine/CharFontFT.h"
#include "TextEngine/FreeTypeUtils.h"

using namespace brevanto;

namespace {

// Checks the engine's face helpers against FreeType's own answers and fixed expected values, using
// fonts installed at absolute paths. Tests that open a face directly declare the library first and
// the Face wrappers after it, so the faces, destroyed in reverse order, are closed while the
// library object still exists. The last test goes through CharFontFTHelper instead and receives
// font objects that it must delete itself.
struct Face {
  Face(FT_Library library, const char* path) { EXPECT_EQ(FT_New_Face(library, path, 0, &face), 0) << path; }
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
  }
  FT_Face face = nullptr;
};

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace

TEST(FreeTypeUtils, CodepointRangesMatchTheCharacterMap) {
  FreeTypeLibrary library;
  ASSERT_NE(library.Get(), nullptr);
  Face sans(library.Get(), kSans);
  ASSERT_NE(sans.face, nullptr);
  const std::vector<CodepointRange> ranges = GetCodepointRanges(sans.face);
  ASSERT_FALSE(ranges.empty());
  for (size_t i = 0; i < ranges.size(); ++i) {
    ASSERT_LE(ranges[i].first, ranges[i].last);
    // Ranges must be merged as well as sorted: 32 to 40 followed by 41 to 50 fails here, because
    // 41 is not greater than 40 + 1.
    if (i > 0) { ASSERT_GT(ranges[i].first, ranges[i - 1].last + 1) << "ranges must leave a gap"; }
  }
  // Every code point up to U+FFFF: in a range exactly when FreeType maps it to a glyph.
  for (uint32_t c = 0; c <= 0xFFFF; ++c)
    ASSERT_EQ(RangesContain(ranges, c), FT_Get_Char_Index(sans.face, c) != 0) << c;
  // Both ends of a range count, the code after it does not.
  EXPECT_TRUE(RangesContain(ranges, ranges[0].first));
  EXPECT_TRUE(RangesContain(ranges, ranges[0].last));
  // This relies on the gap checked above; with touching ranges, the code after the first range
  // could belong to the second.
  EXPECT_FALSE(RangesContain(ranges, ranges[0].last + 1));
  EXPECT_FALSE(RangesContain({}, 0));
  EXPECT_FALSE(CharFontFT({}, 0).hasGlyph(0));
}

TEST(FreeTypeUtils, FaceWeightSlantAndKind) {
  FreeTypeLibrary library;
  Face sans(library.Get(), kSans), bold(library.Get(), kSansBold);
  EXPECT_EQ(GetFaceWeight(sans.face), 400);
  EXPECT_EQ(GetFaceWeight(bold.face), 700);
  EXPECT_EQ(GetFaceSlant(sans.face), 0);
  EXPECT_TRUE(IsScalableFace(sans.face));
  EXPECT_FALSE(IsColorFace(sans.face));
  EXPECT_FALSE(HasColorBitmapTable(sans.face));
  SetFaceCharSize(sans.face, 20.0);
  // A size of 20 points gives 20 pixels per em, so one point equals one pixel.
  EXPECT_EQ(sans.face->size->metrics.y_ppem, 20);
  // 12.7 points is 812 in 26.6 units (fraction dropped): FreeType rounds that to 13 pixels.
  SetFaceCharSize(sans.face, 12.7);
  EXPECT_EQ(sans.face->size->metrics.y_ppem, 13);
}

TEST(FreeTypeUtils, OnlyLineFeedAndCarriageReturnBreakLines) {
  for (uint32_t c : {10u, 13u}) EXPECT_TRUE(IsLineBreak(c)) << c;
  // The vertical tab, form feed and Unicode's own line and paragraph separators count as ordinary
  // characters here.
  for (uint32_t c : {0u, 9u, 11u, 12u, 0x85u, 0x2028u, 0x2029u}) EXPECT_FALSE(IsLineBreak(c)) << c;
}

TEST(FreeTypeUtils, FontFromFileKeepsUsableFacesOnly) {
  FreeTypeLibrary library;
  std::vector<CharFontFT*> fonts =
      CharFontFTHelper::GetFontFromPath(library.Get(), "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
  // Fatal on a mismatch, because the lines below index fonts[1].
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[1]->faceIndex(), 1);
  EXPECT_EQ(fonts[1]->familyName(), "WenQuanYi Micro Hei Mono");
  ASSERT_NE(fonts[1]->localizedNames(), nullptr);
  EXPECT_EQ(fonts[1]->localizedNames()->Get(1, "zh-tw"), "文泉驛等寬微米黑");
  for (CharFontFT* f : fonts) delete f;
  // A readable file that is not a font yields an empty list.
  EXPECT_TRUE(CharFontFTHelper::GetFontFromPath(library.Get(), "/etc/passwd").empty());
  EXPECT_EQ(CharFontFTHelper::GetFontFromFace(nullptr, 0, "/none"), nullptr);
}
