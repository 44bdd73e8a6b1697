// The holder's change classes (their stderr lines and what each rebuilds), underline runs,
// synthetic italic and the item placement, over DejaVu Sans.
#include "TextEffect/TextDataHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TextEngine/CharShaper.h"
#include "engine/TextEffect/TextTestFonts.h"

using brevanto::CharData;
using texttest::Text;

namespace {

// One full synchronisation as the text item runs it; returns what the holder printed.
std::string Sync(TextDataHolder& holder, const std::vector<CharData>& chars, int direction = 1) {
  testing::internal::CaptureStderr();
  holder.SetSizes({1000, 500}, {1000, 500}, {1000, 500});
  holder.DescribeChange(chars, direction, 0, 0, 0);
  holder.ResetTransforms();
  holder.Update();
  return testing::internal::GetCapturedStderr();
}

std::string Line(const char* what) { return std::string("---->text debug:") + what + "\n"; }

TEST(TextDataHolderTest, ChangeClassesPrintTheirLineAndRedoOnlyWhatTheyNeed) {
  TextDataHolder holder;
  EXPECT_TRUE(holder.IsEmpty());
  int count = -1;
  EXPECT_EQ(holder.PathEntities(count), nullptr);
  EXPECT_EQ(count, 0);

  const auto base = Text(U"abc");
  EXPECT_EQ(Sync(holder, base), Line("nullptr, create"));
  const brevanto::TextLayoutBase* layout = holder.Layout();
  ASSERT_NE(layout, nullptr);
  EXPECT_FALSE(holder.IsEmpty());

  // The same text again: nothing printed, nothing left dirty.
  holder.SetChanged(false);
  EXPECT_EQ(Sync(holder, base), "");
  EXPECT_FALSE(holder.IsDirty());
  EXPECT_FALSE(holder.IsChanged());

  struct Case {
    const char* name;
    std::function<void(std::vector<CharData>&)> edit;
    std::string printed;
    bool newLayout;
  };
  const std::vector<Case> cases = {
      {"colour", [](auto& t) { t[1].color = 0xFFFF0000u; }, Line("color and outline change"), false},
      {"outline", [](auto& t) { t[0].outline = true; }, Line("color and outline change"), false},
      {"bold and colour", [](auto& t) { t[0].bold = true, t[2].color = 0xFF00FF00u; },
       Line("bold change") + Line("color and outline change"), false},
      {"italic", [](auto& t) { t[0].italic = true; }, Line("italic change"), false},
      {"underline and colour", [](auto& t) { t[0].underline = true, t[1].color = 0xFF0000FFu; },
       Line("underline change"), false},
      {"size", [](auto& t) { t[0].size = 50; }, Line("font/size change"), true},
      {"code point", [](auto& t) { t[0].codepoint = 'x'; }, Line("font/size change"), true},
      {"appended", [](auto& t) { t.push_back(t[0]); }, Line("font/size change"), true},
  };
  for (const Case& c : cases) {
    TextDataHolder h;
    Sync(h, base);
    const auto* before = h.Layout();
    auto edited = base;
    c.edit(edited);
    EXPECT_EQ(Sync(h, edited), c.printed) << c.name;
    // A rebuilt layout may land at the old address; only a kept one must.
    if (!c.newLayout) { EXPECT_EQ(h.Layout(), before) << c.name; }
    int n = 0;
    TextPathEntity* e = h.PathEntities(n);
    ASSERT_EQ(n, static_cast<int>(h.Layout()->glyphs().size())) << c.name;
    for (int i = 0; i < std::min<int>(n, edited.size()); ++i) {
      EXPECT_EQ(e[i].color, edited[i].color) << c.name << " glyph " << i;
      EXPECT_EQ(e[i].outline, edited[i].outline) << c.name;
      EXPECT_EQ(e[i].underline, edited[i].underline) << c.name;
    }
  }

  // The colour class rebuilds no path: the entities stay the same objects' contents, only the
  // colour moves, and no rebuild is pending.
  {
    TextDataHolder h;
    Sync(h, base);
    auto recoloured = base;
    recoloured[1].color = 0xFFFF0000u;
    testing::internal::CaptureStderr();
    h.DescribeChange(recoloured, 1, 0, 0, 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(h.IsDirty());
  }

  EXPECT_EQ(Sync(holder, base, 3), Line("direction change"));
  EXPECT_EQ(Sync(holder, {}, 3), Line("font/size change"));
  EXPECT_EQ(holder.Layout(), nullptr);
  EXPECT_TRUE(holder.IsEmpty());
}

TEST(TextDataHolderTest, UnderlineRunsSplitAtGapsAndColourChanges) {
  auto underlined = [](std::u32string s) {
    auto t = Text(s);
    for (auto& c : t) c.underline = true;
    return t;
  };
  TextDataHolder holder;
  Sync(holder, underlined(U"ab c"));
  ASSERT_EQ(holder.Underlines().size(), 1u);
  const auto& glyphs = holder.Layout()->glyphs();
  const float left = static_cast<float>(holder.ItemRect().left);
  const TextUnderline& gap = holder.Underlines()[0];
  EXPECT_GT(gap.thickness, 0);
  ASSERT_EQ(gap.segments.size(), 2u);
  EXPECT_FLOAT_EQ(gap.segments[0].from.x, glyphs[0]->Left() + left);
  EXPECT_FLOAT_EQ(gap.segments[0].to.x, glyphs[1]->Right() + left);
  EXPECT_FLOAT_EQ(gap.segments[1].from.x, glyphs[3]->Left() + left);
  const brevanto::LineInfo& line = holder.LineInfos()[0];
  const float y =
      std::ceil(static_cast<float>(double(line.rect.bottom()) + 0.55 * double(gap.thickness))) + 0.5f +
      static_cast<float>(holder.ItemRect().top);
  EXPECT_FLOAT_EQ(gap.segments[0].from.y, y);

  auto coloured = underlined(U"abc");
  coloured[1].color = 0xFFFF0000u;
  TextDataHolder two;
  Sync(two, coloured);
  const auto& g = two.Layout()->glyphs();
  const auto& segments = two.Underlines()[0].segments;
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[1].color, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(segments[0].to.x, (g[0]->Right() + g[1]->Left()) / 2 + static_cast<float>(two.ItemRect().left));
  EXPECT_FLOAT_EQ(segments[1].from.x, segments[0].to.x);
  EXPECT_FLOAT_EQ(segments[2].to.x, g[2]->Right() + static_cast<float>(two.ItemRect().left));

  TextDataHolder none;
  Sync(none, Text(U"abc"));
  ASSERT_EQ(none.Underlines().size(), 1u);
  EXPECT_EQ(none.Underlines()[0].thickness, 0);
  EXPECT_TRUE(none.Underlines()[0].segments.empty());
}

TEST(TextDataHolderTest, ItalicLeansTheTopRightAndBoldGrowsOnlyTheBounds) {
  TextDataHolder upright, slanted, heavy;
  Sync(upright, Text(U"I"));
  auto italic = Text(U"I");
  italic[0].italic = true;
  Sync(slanted, italic);
  italic[0].bold = true;
  Sync(heavy, italic);
  int n = 0;
  const TextPathEntity& a = *upright.PathEntities(n);
  const TextPathEntity& b = *slanted.PathEntities(n);
  const canvas::RectF ra = a.path.Bounds(), rb = b.path.Bounds();
  const double t = std::tan(0.2617994f);
  // Same bottom, top moved right by t per unit of height.
  EXPECT_NEAR(rb.bottom, ra.bottom, 1e-4);
  EXPECT_NEAR(rb.top, ra.top, 1e-4);
  EXPECT_NEAR(rb.left, ra.left, 1e-3);
  EXPECT_NEAR(rb.right, ra.right + t * ra.Height(), 1e-3);
  EXPECT_NEAR(b.bounds.Width(), ra.Width() + t * ra.Height(), 1e-3);
  // Bold grows the (italic-widened) bounds by its extra width plus one on every side; the path
  // keeps the italic outline.
  const TextPathEntity& c = *heavy.PathEntities(n);
  EXPECT_TRUE(c.italic && c.bold);
  const double grow = c.boldExtra + 1.0;
  EXPECT_GT(c.boldExtra, 0);
  const canvas::RectF rc = c.path.Bounds();
  EXPECT_NEAR(rc.Width(), rb.Width(), 1e-3);
  EXPECT_NEAR(c.bounds.Width(), rc.Width() + 2 * grow, 1e-3);
  EXPECT_NEAR(c.bounds.left, c.glyphBox.left() - grow, 1e-4);
}

TEST(TextDataHolderTest, PlacementScaleFactorAndPartOffsets) {
  TextDataHolder holder;
  holder.SetPosition(0.5f, 0.9f);
  Sync(holder, Text(U"Hi"));
  const brevanto::Size size = holder.Layout()->size();
  const canvas::RectF& r = holder.ItemRect();
  EXPECT_FLOAT_EQ(r.left + size.width / 2, 500.0);
  EXPECT_FLOAT_EQ(r.top + size.height / 2, 450.0);

  // Same target and view: placed on the canvas and scaled by target / canvas.
  holder.SetSizes({500, 250}, {1000, 500}, {1000, 500});
  holder.ResetTransforms();
  EXPECT_FLOAT_EQ(holder.ScaleFactor().width, 2.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(holder.ItemRect().top + size.height / 2), 225.0f);
  // Different target and view: placed on the view, no scale.
  holder.SetSizes({500, 250}, {1000, 500}, {800, 400});
  holder.ResetTransforms();
  EXPECT_FLOAT_EQ(holder.ScaleFactor().width, 1.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(holder.ItemRect().top + size.height / 2), 360.0f);

  // An offset of (10, 10) moves a part right and up, then about the centre rotation applies.
  holder.SetSizes({1000, 500}, {1000, 500}, {1000, 500});
  holder.ResetTransforms();
  ComposeItemMatrix({10, 10}, holder);
  double x = 100, y = 100;
  holder.CanvasMatrix(canvas::Matrix()).Map(x, y);
  EXPECT_NEAR(x, 110, 1e-9);
  EXPECT_NEAR(y, 90, 1e-9);
  holder.SetAngle(90);
  holder.ResetTransforms();
  ComposeItemMatrix({0, 0}, holder);
  x = 600, y = 450;  // 100 right of the centre turns to 100 below it
  holder.CanvasMatrix(canvas::Matrix()).Map(x, y);
  EXPECT_NEAR(x, 500, 1e-9);
  EXPECT_NEAR(y, 550, 1e-9);
}

}  // namespace
