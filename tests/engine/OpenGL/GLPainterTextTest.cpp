// The painter's text: ink placed where FreeType's glyph boxes say, colour, outline, alignment,
// clipping, and measuring (the whole text, however long).
#include <epoxy/gl.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "OpenGL/PlayerColorF.h"
#include "PainterTestSupport.h"
#include "canvas/Typeface.h"
#include "support/TempFolder.h"

namespace {

constexpr int kGLPainterTextW = 160;
constexpr int kGLPainterTextH = 64;

// The pixel box of everything drawn. It starts inside out, so the first inked pixel sets all four
// edges, and a right edge still at -1 means that nothing was drawn.
struct Ink {
  int left = kGLPainterTextW, top = kGLPainterTextH, right = -1, bottom = -1;  // inclusive pixel edges, 2D (top-left) rows
  bool Empty() const { return right < 0; }
};

// Where FreeType puts the unhinted outlines of the text set from (x, baseline), one glyph per
// code point, pen moved by the linear advances.
struct Expected {
  // Starts inside out as well, in fractional pixels with y growing downwards.
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};

// Works out the expected box with FreeType alone, from the same font file and face index, so that
// the painter's placement is compared with an independent source.
Expected FreeTypeBoxes(const canvas::Typeface& typeface, const std::string& ascii, double size, double x,
                       double baseline) {
  Expected e;
  FT_Library library = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  EXPECT_EQ(FT_New_Face(library, typeface.FilePath().c_str(), typeface.FaceIndex(), &face), 0);
  // Sizes are given in 1/64 units, and at 72 dpi one point is one pixel: size 24 becomes 1536. The
  // width 0 means the same as the height.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72);
  double pen = x;
  for (char ch : ascii) {
    // Unhinted outlines are not snapped to the pixel grid, and skipping embedded bitmaps makes
    // sure there is an outline to measure. The cast keeps characters above 127 from turning
    // negative.
    EXPECT_EQ(FT_Load_Char(face, static_cast<unsigned char>(ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    // A glyph without ink, such as a space, leaves the box alone but still moves the pen.
    if (box.xMax > box.xMin) {
      e.left = std::min(e.left, pen + box.xMin / 64.0);
      e.right = std::max(e.right, pen + box.xMax / 64.0);
      // FreeType's y axis points up, so the highest outline point, yMax, gives the smallest row.
      e.top = std::min(e.top, baseline - box.yMax / 64.0);
      e.bottom = std::max(e.bottom, baseline - box.yMin / 64.0);
    }
    // The linear advance is an unrounded 16.16 fixed-point number, so no rounding error builds up
    // along the text.
    pen += face->glyph->linearHoriAdvance / 65536.0;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return e;
}

// Gives each test a 160 x 64 target with a surface, and the whole suite one font configuration, so
// that the measured glyphs do not depend on installed fonts.
class GLPainterTextTest : public PainterTest {
 protected:
  // fontconfig sees DejaVu only, whatever the machine holds.
  static void SetUpTestSuite() {
    folder_.emplace();
    const std::string conf = std::filesystem::path(folder_->Path()) / "fonts.conf";
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the variable points to it.
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                        << "<cachedir>" << (std::filesystem::path(folder_->Path()) / "cache").string() << "</cachedir>\n</fontconfig>\n";
    // Set before the first test runs, because fontconfig reads the variable when it loads its
    // configuration.
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
  static void TearDownTestSuite() {
    // The variable is removed before the folder it points into.
    unsetenv("FONTCONFIG_FILE");
    folder_.reset();
  }

  void SetUp() override {
    PainterTest::SetUp();
    Fresh();
  }
  // Replaces target and surface, so that ink from an earlier draw in the same test is not measured
  // again.
  void Fresh() {
    Target(kGLPainterTextW, kGLPainterTextH, PIXEL_FORMAT_RGBA);
    ASSERT_TRUE(painter_->InitSkia());
  }
  std::vector<RGBA> Pixels() { return Read(kGLPainterTextW, kGLPainterTextH); }
  // The read-back is bottom-up, so the row is flipped: 2D pixel (2, 0) is element 63 * 160 + 2 =
  // 10082.
  RGBA At(const std::vector<RGBA>& pixels, int x, int y) { return pixels[static_cast<size_t>((kGLPainterTextH - 1 - y) * kGLPainterTextW + x)]; }
  // Counts every pixel with any alpha, including the faint fringe of smoothed edges. The
  // comparisons with glyph boxes therefore allow one pixel.
  Ink InkOf(const std::vector<RGBA>& pixels) {
    Ink ink;
    for (int y = 0; y < kGLPainterTextH; ++y)
      for (int x = 0; x < kGLPainterTextW; ++x)
        if (At(pixels, x, y)[3] > 0.0f) {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
  }

  // Optional, so the folder exists only between suite setup and teardown instead of from program
  // start.
  static inline std::optional<TempFolder> folder_;
};

const PlayerColorF kWhite(1, 1, 1, 1);

}  // namespace

TEST_F(GLPainterTextTest, InkLiesOnFreeTypeGlyphBoxesForEachAlignment) {
  const std::shared_ptr<canvas::Typeface> sans = canvas::Typeface::Default();
  ASSERT_NE(sans, nullptr);
  EXPECT_NE(sans->FilePath().find("DejaVu"), std::string::npos) << sans->FilePath();
  // Chosen for its extents: g and j reach below the baseline, H and the bar stand above it.
  const std::string text = "Hgj|";
  const double size = 24;
  const double width = canvas::TextAdvance(text, size, nullptr);
  // The integer width is the exact advance with its fraction cut off.
  EXPECT_EQ(GLPainter::SkiaTextWidth(text, size, nullptr), static_cast<int>(width));
  // Where the text starts relative to the given x: alignments 0 and 1 start there, 2 ends there,
  // and 4 is centred on it.
  struct Case {
    int alignment;
    double startOffset;
  } cases[] = {{0, 0}, {1, 0}, {2, -width}, {4, -width * 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    Fresh();
    // Close to the middle of the 160 columns, so the text fits whether it starts, ends or is
    // centred here.
    const double x = 80.25, baseline = 40;
    ASSERT_TRUE(painter_->SkiaDrawText(text, size, PairF(x, baseline), c.alignment, false, kWhite, nullptr));
    const Ink ink = InkOf(Pixels());
    ASSERT_FALSE(ink.Empty());
    const Expected e = FreeTypeBoxes(*sans, text, size, x + c.startOffset, baseline);
    // Pixel edges are inclusive, box edges are not. A box from 10.3 to 20.6 touches pixels 10 to
    // 20, so left is compared with 10 and right + 1 with 21.
    EXPECT_NEAR(ink.left, std::floor(e.left), 1);
    EXPECT_NEAR(ink.right + 1, std::ceil(e.right), 1);
    EXPECT_NEAR(ink.top, std::floor(e.top), 1);
    EXPECT_NEAR(ink.bottom + 1, std::ceil(e.bottom), 1);
  }
  // The bounds height is the ink height.
  const Expected e = FreeTypeBoxes(*sans, text, size, 0, 0);
  EXPECT_NEAR(GLPainter::SkiaTextHeight(text, size, nullptr), e.bottom - e.top, 1);
  EXPECT_EQ(GLPainter::SkiaTextWidth("", size, nullptr), 0);
  EXPECT_EQ(GLPainter::SkiaTextHeight("", size, nullptr), 0);
}

TEST_F(GLPainterTextTest, StemColourAndOutlineAboveSizeTwelve) {
  const PlayerColorF blue(0.2f, 0.6f, 0.8f, 1.0f);
  // At size 48 the stem is wide enough for its middle pixel to be fully covered and show the pure
  // text colour.
  ASSERT_TRUE(painter_->SkiaDrawText("I", 48, PairF(20, 50), 0, false, blue, nullptr));
  const std::vector<RGBA> plain = Pixels();
  const Ink ink = InkOf(plain);
  ASSERT_FALSE(ink.Empty());
  const RGBA stem = At(plain, (ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
  ExpectColor(stem, RGBA{0.2f, 0.6f, 0.8f, 1.0f}, 2.0f / 255.0f, "stem");

  // The outline darkens the glyph's edge at 13, and is not drawn at 12.
  struct Case {
    double size;
    bool differs;
  } cases[] = {{13, true}, {12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Fresh();
    ASSERT_TRUE(painter_->SkiaDrawText("I", c.size, PairF(20, 40), 0, false, kWhite, nullptr));
    const std::vector<RGBA> without = Pixels();
    Fresh();
    ASSERT_TRUE(painter_->SkiaDrawText("I", c.size, PairF(20, 40), 0, true, kWhite, nullptr));
    const std::vector<RGBA> with = Pixels();
    bool differs = false;
    // The text is white, so a dark outline shows up as a lower red value.
    for (size_t k = 0; k < with.size(); ++k) differs = differs || std::fabs(with[k][0] - without[k][0]) > 0.02f;
    EXPECT_EQ(differs, c.differs);
    // The outline may widen the ink by at most one pixel on the left.
    EXPECT_EQ(InkOf(with).left >= InkOf(without).left - 1, true);
  }
}

TEST_F(GLPainterTextTest, TextInRectIsPlacedByFlagsAndClipped) {
  const std::string text = "Wide text that overflows";
  const double size = 20;
  // Flags 0: left edge, baseline at top + height / 2 + size / 2; the rest is clipped away.
  ASSERT_TRUE(painter_->SkiaDrawTextInRect(text, size, PairF(10, 10), PairF(60, 30), 0, kWhite, nullptr));
  // The rectangle spans columns 10 to 69 and rows 10 to 39, and the baseline is at 10 + 15 + 10 =
  // 35.
  Ink ink = InkOf(Pixels());
  ASSERT_FALSE(ink.Empty());
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 69);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 39);
  EXPECT_GE(ink.right, 66);  // the text reaches the clip edge
  // The clip does not outlive the call.
  ASSERT_TRUE(painter_->SkiaDrawText("x", size, PairF(120, 55), 0, false, kWhite, nullptr));
  EXPECT_GT(InkOf(Pixels()).right, 120);

  // Centred horizontally on the bottom edge (4 | 16): ink centred on the rectangle, above its bottom.
  Fresh();
  // The bounds' x is the distance from the pen position to the first ink, needed below because the
  // text is centred by its advance and not by its ink.
  const canvas::TextBounds bounds = canvas::MeasureTextBounds("Ab", size, nullptr);
  ASSERT_TRUE(painter_->SkiaDrawTextInRect("Ab", size, PairF(20, 5), PairF(100, 50), 4 | 16, kWhite, nullptr));
  ink = InkOf(Pixels());
  const double advance = canvas::TextAdvance("Ab", size, nullptr);
  EXPECT_NEAR(ink.left, std::floor(20 + 50 - advance / 2 + bounds.x), 1);
  // The rectangle ends at 5 + 50 = 55. Neither letter reaches below the baseline, so the ink ends
  // there too.
  EXPECT_NEAR(ink.bottom + 1, 55, 1);
}

TEST_F(GLPainterTextTest, MeasuringCoversTheWholeTextAndFitsSizes) {
  // Beyond any fixed glyph buffer: 200 characters measure twice 100.
  const std::string hundred(100, 'a');
  const double one = canvas::TextAdvance(hundred, 10, nullptr);
  EXPECT_NEAR(canvas::TextAdvance(hundred + hundred, 10, nullptr), 2 * one, 0.01);
  // The width is truncated, so a sum that rounding left just below a whole number would lose a
  // pixel; the small addition prevents that.
  EXPECT_EQ(GLPainter::SkiaTextWidth(hundred + hundred, 10, nullptr), static_cast<int>(2 * one + 0.005));
  EXPECT_EQ(GLPainter::SkiaTextWidth("\xFF\xFE", 10, nullptr), 0);  // not UTF-8

  // No size makes a single letter this wide, so the search ends at its largest result, 298.
  EXPECT_EQ(GLPainter::SkiaFitFontSize("i", 100000), 298);
  const int fitted = GLPainter::SkiaFitFontSize("Hello world", 100);
  EXPECT_GT(fitted, 0);
  EXPECT_LT(fitted, 298);
  // Fontconfig sees only DejaVu here, so the family request has to yield a usable substitute and
  // not null.
  const std::shared_ptr<canvas::Typeface> tahoma = canvas::Typeface::FromFamily("Tahoma");
  ASSERT_NE(tahoma, nullptr);
  // The size one below the result is the one required to stay within the 100 pixels.
  EXPECT_LE(GLPainter::SkiaTextWidth("Hello world", fitted - 1, tahoma), 100);
  // A target no size meets ends the search instead of looping.
  EXPECT_EQ(GLPainter::SkiaFitFontSize("Hello", -5), 0);
}

TEST_F(GLPainterTextTest, NoSurfaceDrawsNothing) {
  // Without a surface both text calls have to report failure.
  painter_->ReleaseSurface();
  EXPECT_FALSE(painter_->SkiaDrawText("a", 20, PairF(10, 10), 0, false, kWhite, nullptr));
  EXPECT_FALSE(painter_->SkiaDrawTextInRect("a", 20, PairF(0, 0), PairF(10, 10), 0, kWhite, nullptr));
}
