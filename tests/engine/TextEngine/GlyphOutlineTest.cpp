// Glyph outlines against FreeType's own decomposition, the placeholder outline, the dump format
// and the affine transform.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <sstream>

#include "TextEngine/AffineTransform.h"
#include "TextEngine/GlyphOutline.h"
#include "TextEngine/ICharFont.h"

using namespace brevanto;

namespace {

// Checks that the glyph loader produces the same commands and coordinates as FreeType's outline
// walk, then covers the command operations, their printed form and the affine transform. Reference
// data comes from Decompose, whose callbacks append to a Reference through add; the loader then
// reads the same face at the same size. Both use the face's current size and its single glyph
// slot, so the size must be set first and slot values read before another load replaces them.
struct GlyphOutlineFace {
  GlyphOutlineFace(FT_Library library, const char* path, int index = 0) {
    EXPECT_EQ(FT_New_Face(library, path, index, &face), 0) << path;
  }
  ~GlyphOutlineFace() {
    if (face != nullptr) FT_Done_Face(face);
  }
  FT_Face face = nullptr;
};

constexpr const char* kGlyphOutlineSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// FreeType's decomposition of the loaded glyph, as (kind, points / 64).
struct Reference {
  std::vector<CommandType> kinds;
  // Flat list of x, y pairs in command order: a ConicTo adds four floats, a CubicTo six.
  std::vector<float> coords;
};

void add(Reference* r, CommandType kind, std::initializer_list<const FT_Vector*> pts) {
  r->kinds.push_back(kind);
  for (const FT_Vector* v : pts) {
    // FreeType gives 26.6 fixed-point units here, so 96 becomes 1.5 pixels.
    r->coords.push_back(static_cast<float>(v->x) / 64.0f);
    r->coords.push_back(static_cast<float>(v->y) / 64.0f);
  }
}

Reference Decompose(FT_Face face, unsigned glyph) {
  Reference ref;
  // Without NO_BITMAP, a font with embedded bitmaps could fill the slot with a bitmap at some
  // sizes, leaving no outline to walk.
  EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP), 0);
  // Zeroing also clears shift and delta, so the callbacks receive unscaled, unmoved coordinates.
  FT_Outline_Funcs funcs{};
  // The callbacks capture nothing, as C function pointers require; the Reference arrives through
  // the user pointer. Returning 0 lets the walk continue, while any other value would stop it.
  funcs.move_to = [](const FT_Vector* to, void* u) {
    add(static_cast<Reference*>(u), CommandType::MoveTo, {to});
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    add(static_cast<Reference*>(u), CommandType::LineTo, {to});
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    add(static_cast<Reference*>(u), CommandType::ConicTo, {c, to});
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    add(static_cast<Reference*>(u), CommandType::CubicTo, {c1, c2, to});
    return 0;
  };
  // FreeType has no callback for closing a contour, so the reference holds no ClosePath, and the
  // loader's list must hold none either to match.
  EXPECT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &ref), 0);
  return ref;
}

}  // namespace

TEST(GlyphOutline, LoaderEqualsFreeTypeDecompositionExactly) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  {
    // The enclosing block destroys the faces before FT_Done_FreeType, which itself frees any face
    // still open; closing one afterwards would touch freed memory.
    GlyphOutlineFace sans(library, kGlyphOutlineSans);
    GlyphOutlineFace wqy(library, kWqy, 1);
    struct Case {
      FT_Face face;
      uint32_t code;
      double size;
    } cases[] = {{sans.face, 'g', 50}, {sans.face, 0x0634, 200}, {sans.face, '@', 13}, {wqy.face, 0x4E2D, 120}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.code);
      SetFaceCharSize(c.face, c.size);
      const unsigned glyph = FT_Get_Char_Index(c.face, c.code);
      // Index 0 is the missing-glyph shape, which would compare equal without testing the intended
      // character.
      ASSERT_NE(glyph, 0u);
      const Reference ref = Decompose(c.face, glyph);
      FreeTypeLoader loader(c.face);
      ASSERT_TRUE(loader.open());
      // Starts as true so that the check below proves the loader clears it on success.
      bool bad = true;
      const CommandList commands = loader.getGlyph(glyph, bad);
      EXPECT_FALSE(bad);
      ASSERT_EQ(commands.size(), ref.kinds.size());
      std::vector<float> coords;
      for (size_t k = 0; k < commands.size(); ++k) {
        EXPECT_EQ(commands[k]->type(), ref.kinds[k]) << k;
        for (const Point& p : commands[k]->points()) coords.insert(coords.end(), {p.x, p.y});
      }
      EXPECT_EQ(coords, ref.coords);  // exact
      // The box is FreeType's preset pixel box of the glyph.
      EXPECT_EQ(loader.glyphSize().width, static_cast<float>(c.face->glyph->bitmap.width));
      // The slot holds the last glyph loaded on this face, so these comparisons must follow
      // getGlyph with no other load in between.
      EXPECT_EQ(loader.glyphSize().height, static_cast<float>(c.face->glyph->bitmap.rows));
      EXPECT_EQ(loader.bearing().x, static_cast<float>(c.face->glyph->bitmap_left));
      EXPECT_EQ(loader.bearing().y, static_cast<float>(c.face->glyph->bitmap_top));
      EXPECT_GT(loader.glyphSize().width, 0);
    }
    // TrueType glyphs have off-curve points.
    SetFaceCharSize(sans.face, 40);
    bool bad = false;
    FreeTypeLoader loader(sans.face);
    // get takes a character code, while getGlyph takes a glyph index.
    const CommandList o = loader.get('o', bad);
    EXPECT_TRUE(std::any_of(o.begin(), o.end(), [](const auto& c) { return c->type() == CommandType::ConicTo; }));
    // A space has no contour; a glyph index past the face's glyphs fails into one BadChar.
    const CommandList space = loader.get(' ', bad);
    EXPECT_TRUE(space.empty());
    EXPECT_FALSE(bad);
    // The box belongs to the latest load: the width of 'o' must not linger after the space.
    EXPECT_EQ(loader.glyphSize().width, 0);
    // Valid indices end at num_glyphs - 1, so this load has to fail.
    const CommandList broken = loader.getGlyph(static_cast<unsigned>(sans.face->num_glyphs) + 10, bad);
    EXPECT_TRUE(bad);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0]->type(), CommandType::BadChar);
    EXPECT_EQ(loader.glyphSize().width, 0);
    // Points are pixels: size 100 gives a hundred times size 1, within FreeType's rounding.
    SetFaceCharSize(sans.face, 100);
    const CommandList big = loader.get('L', bad);
    SetFaceCharSize(sans.face, 1);
    const CommandList small = loader.get('L', bad);
    ASSERT_EQ(big.size(), small.size());
    // Command 1 holds the first point after the MoveTo. At size 1 coordinates come in steps of
    // 1/64, which become about 1.56 pixels when multiplied by 100, hence the tolerance of 2.
    EXPECT_NEAR(big[1]->points()[0].x, 100 * small[1]->points()[0].x, 2.0);
  }
  FT_Done_FreeType(library);
}

TEST(GlyphOutline, OwningLoaderAndMissingFace) {
  class PathFont : public ICharFont {
   public:
    explicit PathFont(std::string path) { SetFaceData(std::move(path), "F", "S", "P", 0, 0, 400, 0); }
  };
  PathFont sans(kGlyphOutlineSans);
  // This form is given a font and a size instead of an open face, so open() has to succeed before
  // glyphs can be read.
  FreeTypeLoader loader(&sans, 64);
  ASSERT_TRUE(loader.open());
  bool bad = true;
  EXPECT_FALSE(loader.get('A', bad).empty());
  EXPECT_FALSE(bad);
  PathFont missing("/nonexistent/font.ttf");
  FreeTypeLoader none(&missing, 64);
  EXPECT_FALSE(none.open());
  // Asking for a glyph after a failed open is allowed: it sets bad and returns a single command
  // instead of an empty list, which would look like a space.
  const CommandList failed = none.get('A', bad);
  EXPECT_TRUE(bad);
  ASSERT_EQ(failed.size(), 1u);
}

TEST(GlyphOutline, CommandOperationsDumpAndPlaceholder) {
  CmdCubicTo cubic({1, 2}, {3, 4}, {5, 6});
  cubic.flipY();
  cubic.flipY();
  EXPECT_EQ(cubic.to().y, 6);
  // The operations accumulate on one object: the end point (5, 6) becomes (6, 4) here, (4, 5)
  // after the translation and (8, 15) after scaling by 2 and 3.
  cubic.moveAndFlip(1, 0, 10);  // (x + 1, 10 - y)
  EXPECT_EQ(cubic.control1().x, 2);
  EXPECT_EQ(cubic.control1().y, 8);
  cubic.translate(-2, 1);
  EXPECT_EQ(cubic.to().x, 4);
  EXPECT_EQ(cubic.to().y, 5);
  cubic.transform(AffineTransform::MakeScale(2, 3));
  EXPECT_EQ(cubic.to().x, 8);
  EXPECT_EQ(cubic.to().y, 15);

  CommandList list;
  list.push_back(std::make_unique<CmdMoveTo>(Point{1.5f, 2}));
  list.push_back(std::make_unique<CmdClosePath>());
  list.push_back(std::make_unique<CmdBadChar>());
  // The list owns its commands through unique_ptr and cannot be copied by assignment, so cloning
  // creates new command objects.
  const CommandList copy = CloneCommands(list);
  ASSERT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy[1]->type(), CommandType::ClosePath);
  list.pop_back();
  std::ostringstream out;
  out << list;
  // After the pop the list still holds MoveTo and ClosePath, yet ClosePath adds no text to the
  // dump.
  EXPECT_EQ(out.str(), "Cmd list:(\nMoveTo:(1.5x2)\n)\n");
  std::ostringstream geometry;
  // The cast selects the overload for command pointers, which must accept null.
  geometry << Rect(1, 2, 3, 4.5f) << CommandType::ConicTo << static_cast<const Command*>(nullptr);
  EXPECT_EQ(geometry.str(), "Rect(1x2,3x4.5)\nConicTo" "nullptr cmd\n");

  const CommandList bad = MakeBadCharOutline(200);
  ASSERT_EQ(bad.size(), 23u);
  EXPECT_EQ(bad.front()->type(), CommandType::MoveTo);
  EXPECT_EQ(bad.front()->points()[0].x, 19);
  EXPECT_EQ(bad.front()->points()[0].y, 9);
  EXPECT_EQ(bad.back()->type(), CommandType::LineTo);
  EXPECT_EQ(bad.back()->points()[0].x, 49);
  EXPECT_EQ(bad.back()->points()[0].y, 65);
}

TEST(AffineTransform, MapsPointsAsDocumented) {
  auto apply = [](const AffineTransform& t, float x, float y) { return AffineTransform::ApplyToPoint({x, y}, t); };
  EXPECT_EQ(apply(kIdentityTransform, 3.25f, -7), glm::vec2(3.25f, -7));
  EXPECT_EQ(apply(AffineTransform::MakeTranslation(3, 4), 1, 1), glm::vec2(4, 5));
  const glm::vec2 r = apply(AffineTransform::MakeRotation(static_cast<float>(M_PI / 2)), 1, 0);
  // A positive quarter turn takes the x axis onto the y axis. The float cosine of that angle is
  // not exactly zero, so this needs a tolerance.
  EXPECT_NEAR(r.x, 0, 1e-6);
  EXPECT_NEAR(r.y, 1, 1e-6);
  // Concat: the first acts first.
  const AffineTransform scaleThenMove =
      AffineTransform::Concat(AffineTransform::MakeScale(2, 2), AffineTransform::MakeTranslation(5, 0));
  // Scaling first gives 1 * 2 + 5 = 7; the opposite order would give (1 + 5) * 2 = 12.
  EXPECT_EQ(apply(scaleThenMove, 1, 0), glm::vec2(7, 0));
  const AffineTransform t = AffineTransform::Make(1, 2, 3, 4, 5, 6);
  // Translate, like Scale and Rotate below, puts the new step before t, so it acts on the point
  // before t does.
  EXPECT_TRUE(AffineTransform::Equals(AffineTransform::Translate(t, 7, 8),
                                      AffineTransform::Concat(AffineTransform::MakeTranslation(7, 8), t)));
  EXPECT_TRUE(AffineTransform::Equals(AffineTransform::Scale(t, 2, 3),
                                      AffineTransform::Concat(AffineTransform::MakeScale(2, 3), t)));
  const AffineTransform rotated = AffineTransform::Rotate(t, 0.5f);
  const AffineTransform expected = AffineTransform::Concat(AffineTransform::MakeRotation(0.5f), t);
  EXPECT_NEAR(rotated.a, expected.a, 1e-5);
  EXPECT_NEAR(rotated.d, expected.d, 1e-5);
  // The determinant of t is 1 * 4 - 2 * 3 = -2, so an inverse exists. Composing it with t must
  // give the identity, where a and d are 1 and the other fields 0.
  const AffineTransform inv = AffineTransform::Concat(AffineTransform::Invert(t), t);
  for (float v : {inv.a - 1, inv.b, inv.c, inv.d - 1, inv.tx, inv.ty}) EXPECT_NEAR(v, 0, 1e-5);
  // No inverse for a singular transform: it comes back unchanged instead of infinities.
  const AffineTransform singular = AffineTransform::MakeScale(0, 2);
  EXPECT_TRUE(AffineTransform::Equals(AffineTransform::Invert(singular), singular));
  AffineTransform nan = t;
  nan.tx = NAN;
  // Passing the same object twice shows that Equals compares by value under floating-point rules,
  // where NaN differs from itself, with no shortcut for identical addresses or bytes.
  EXPECT_FALSE(AffineTransform::Equals(nan, nan));
  EXPECT_FLOAT_EQ(DegreesToRadians(90), 1.5707963f);
}
