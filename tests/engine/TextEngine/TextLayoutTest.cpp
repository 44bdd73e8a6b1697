// Segmentation, shaping, line fragments, layouts and the alignment pass: worked values on lines
// built by hand, and whole layouts over DejaVu Sans and WenQuanYi.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <memory>
#include <sstream>
#include <string>

#include "TextEngine/CharFontFT.h"
#include "TextEngine/CharSegmenter.h"
#include "TextEngine/CharShaper.h"
#include "TextEngine/LineFrag.h"
#include "TextEngine/TextLayout.h"

using namespace brevanto;

namespace {

constexpr const char* kTextLayoutSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kTextLayoutWqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Fonts read from the installed files, kept for the whole process.
struct TestFonts {
  TestFonts() {
    FreeTypeLibrary library;
    for (CharFontFT* f : CharFontFTHelper::GetFontFromPath(library.Get(), kTextLayoutSans)) owned.emplace_back(f);
    for (CharFontFT* f : CharFontFTHelper::GetFontFromPath(library.Get(), kTextLayoutWqy)) owned.emplace_back(f);
    sans = owned.at(0).get();
    wqy = owned.at(1).get();
  }
  std::vector<std::unique_ptr<CharFontFT>> owned;
  ICharFont* sans = nullptr;
  ICharFont* wqy = nullptr;
};

const TestFonts& Fonts() {
  static const TestFonts fonts;
  return fonts;
}

std::vector<CharData> Text(const std::u32string& text, ICharFont* font, uint32_t size = 200) {
  std::vector<CharData> chars;
  for (char32_t c : text) {
    CharData d;
    d.codepoint = c;
    d.font = font;
    d.size = size;
    chars.push_back(d);
  }
  return chars;
}

// Fonts with a fixed coverage, for segmentation without files.
class CoverageFont : public ICharFont {
 public:
  explicit CoverageFont(std::u32string covered) : covered_(std::move(covered)) {}
  bool hasGlyph(uint32_t c) const override { return covered_.find(static_cast<char32_t>(c)) != std::u32string::npos; }

 private:
  std::u32string covered_;
};

// "[AB] BRK [C*]": characters of each run, * for beginsLine, BRK for a break segment.
std::string Describe(const std::vector<CharSegment>& segments) {
  std::string out;
  for (const CharSegment& s : segments) {
    if (!out.empty()) out += ' ';
    if (s.isBreak) {
      out += "BRK";
      continue;
    }
    out += '[';
    for (const PrivCharData& c : s.chars) out += static_cast<char>(c.codepoint);
    out += s.beginsLine ? "*]" : "]";
  }
  return out;
}

struct Shaped {
  explicit Shaped(const std::vector<CharData>& chars, Direction d) {
    segments = BuildCharSegments(chars, nullptr, nullptr);
    TextMetaInfo* context = CreateTextMetaInfo(segments, d);
    runs = CaptureMetaInfo(context, segments);
    DestroyTextMetaInfo(context);
  }
  ~Shaped() {
    for (GlyphSegment* s : runs) DeleteSegmentGlyphs(s);
    DestroyGlyphSegments(runs);
  }
  std::vector<CharSegment> segments;
  std::vector<GlyphSegment*> runs;
};

CharGlyph* MakeGlyph(uint32_t size, bool bold = false, bool withOutline = true, bool underline = false) {
  auto* g = new CharGlyph();
  g->size = size;
  g->bold = bold;
  g->underline = underline;
  if (withOutline) g->commands.push_back(std::make_unique<CmdMoveTo>(Point{0, 0}));
  return g;
}

// A measured line of n plain glyphs at x = 0, 10, 20, ... of its fragment, placed at y.
LineObject* MakeLine(float width, float height, int n, float y, bool vertical = false) {
  std::vector<CharGlyph*> glyphs;
  for (int k = 0; k < n; ++k) {
    CharGlyph* g = MakeGlyph(100);
    g->fragOrigin = vertical ? Point{y, 10.0f * k} : Point{10.0f * k, y};
    glyphs.push_back(g);
  }
  auto* line = new LineObject(false);
  line->frags.push_back(new LineFrag_L2R(false, 1, std::move(glyphs)));
  line->width = width;
  line->height = height;
  line->glyphCount = n;
  return line;
}

}  // namespace

TEST(CharSegments, LineBreaksAndRuns) {
  CoverageFont font(U"ABCD\n\r");
  struct Case {
    const char* name;
    std::u32string text;
    const char* expected;
  } cases[] = {
      {"empty", U"", ""},
      {"one break", U"\n", "BRK"},
      {"two breaks", U"\n\n", "BRK BRK"},
      {"break first", U"\nA", "BRK [A]"},
      {"one break between", U"A\nB", "[A] [B*]"},
      {"two breaks between", U"A\n\nB", "[A] BRK [B*]"},
      {"three breaks between", U"A\n\n\nB", "[A] BRK BRK [B*]"},
      {"trailing break", U"A\n", "[A]"},
      {"two trailing breaks", U"A\n\n", "[A] BRK"},
      {"CR", U"A\rB", "[A] [B*]"},
      {"CR LF is two breaks", U"A\r\nB", "[A] BRK [B*]"},
      {"ignorable characters vanish", U"A\u200BB\uFE0F", "[AB]"},
      {"only ignorable", U"\u200B\uFEFF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto segments = BuildCharSegments(Text(c.text, &font), nullptr, &font);
    EXPECT_EQ(Describe(segments), c.expected);
    for (const CharSegment& s : segments) EXPECT_EQ(s.font, &font);  // break segments get the default
  }
  // Positions count dropped characters.
  const auto kept = BuildCharSegments(Text(U"A\u200BB", &font), nullptr, &font);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].chars[1].index, 2);

  // Size and font cut runs; colour, bold and underline do not.
  auto styled = Text(U"ABCD", &font);
  styled[1].color = 0xFF00FF00;
  styled[1].bold = true;
  styled[2].underline = true;
  EXPECT_EQ(Describe(BuildCharSegments(styled, nullptr, &font)), "[ABCD]");
  styled[3].size = 100;
  EXPECT_EQ(Describe(BuildCharSegments(styled, nullptr, &font)), "[ABC] [D]");
}

TEST(CharSegments, ScriptsAndFallback) {
  CoverageFont latin(U"ab.1\"");
  CoverageFont greek(U"\u03B1\u03B2");
  int asked = 0;
  const FontFallback fallback = [&](const ICharFont* own, char32_t) -> ICharFont* {
    EXPECT_EQ(own, &latin);
    ++asked;
    return &greek;
  };
  // Punctuation and numerals join the script before them; a leading quote the script after it.
  const auto segments = BuildCharSegments(Text(U"\"ab.1\u03B1\u03B2\u03B1", &latin), fallback, &latin);
  EXPECT_EQ(Describe(segments).size(), std::string("[\"ab.1] [xxx]").size());
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].chars.size(), 5u);
  EXPECT_EQ(segments[0].script, static_cast<uint32_t>(HB_SCRIPT_LATIN));
  EXPECT_EQ(segments[1].script, static_cast<uint32_t>(HB_SCRIPT_GREEK));
  EXPECT_EQ(segments[1].font, &greek);
  EXPECT_EQ(asked, 1);  // the last fallback serves the next two
  // A character with no font of its own asks the fallback; a null answer takes the default.
  auto orphan = Text(U"a", nullptr);
  EXPECT_EQ(BuildCharSegments(orphan, [](const ICharFont*, char32_t) { return nullptr; }, &latin)[0].font, &latin);
}

TEST(CharShaper, RunsGlyphsAndOutlines) {
  const TestFonts& f = Fonts();
  {
    Shaped latin(Text(U"Hello", f.sans), 1);
    ASSERT_EQ(latin.runs.size(), 1u);
    const GlyphSegment* run = latin.runs[0];
    EXPECT_EQ(run->direction, 1);
    ASSERT_EQ(run->glyphs.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(run->glyphs[k]->index, k);
      EXPECT_EQ(run->glyphs[k]->cluster, static_cast<uint32_t>(k));
      EXPECT_GT(run->glyphs[k]->advance.x, 0);
      EXPECT_FALSE(run->glyphs[k]->commands.empty());
    }
    // Size 200 gives glyphs about 200 pixels high: 'H' is the cap height of DejaVu (0.729 em).
    EXPECT_NEAR(run->glyphs[0]->glyphSize.height, 146, 2);
  }
  {
    // Arabic: guessed right to left, glyphs in visual order; forced left to right otherwise.
    const std::u32string salam = U"\u0633\u0644\u0627\u0645";
    Shaped automatic(Text(salam, f.sans), 0);
    ASSERT_EQ(automatic.runs.size(), 1u);
    EXPECT_EQ(automatic.runs[0]->direction, 2);
    EXPECT_EQ(automatic.runs[0]->glyphs.front()->index, 3);
    Shaped forced(Text(salam, f.sans), 1);
    EXPECT_EQ(forced.runs[0]->direction, 1);
    EXPECT_EQ(forced.runs[0]->glyphs.front()->index, 0);
    Shaped sideways(Text(salam, f.sans), 4);  // shaped as automatic
    EXPECT_EQ(sideways.runs[0]->direction, 2);
  }
  {
    // One font at two sizes: the face is re-sized per run.
    auto chars = Text(U"AA", f.sans, 100);
    chars[1].size = 200;
    Shaped two(chars, 1);
    ASSERT_EQ(two.runs.size(), 2u);
    EXPECT_NEAR(two.runs[1]->glyphs[0]->advance.x, 2 * two.runs[0]->glyphs[0]->advance.x, 1.0);
    EXPECT_NEAR(two.runs[1]->glyphs[0]->glyphSize.height, 2 * two.runs[0]->glyphs[0]->glyphSize.height, 2.0);
  }
  {
    // Repeated glyphs, in one layout and the next, are what the loader gives for them, each a copy
    // of its own.
    Shaped first(Text(U"ABA", f.sans, 120), 1);
    Shaped second(Text(U"A", f.sans, 120), 1);
    FreeTypeLoader loader(f.sans, 120);
    ASSERT_TRUE(loader.open());
    bool bad = false;
    const CharGlyph* a = first.runs.at(0)->glyphs.at(0);
    std::ostringstream direct, again, next;
    direct << loader.getGlyph(a->glyphId, bad);
    again << first.runs[0]->glyphs.at(2)->commands;
    next << second.runs.at(0)->glyphs.at(0)->commands;
    EXPECT_EQ(again.str(), direct.str());
    EXPECT_EQ(next.str(), direct.str());
    EXPECT_EQ(second.runs[0]->glyphs[0]->glyphSize.height, loader.glyphSize().height);
    EXPECT_NE(first.runs[0]->glyphs[2]->commands.front().get(), a->commands.front().get());
  }
  {
    // A lone space loads no outline; a space inside a run has an empty outline and box.
    Shaped space(Text(U"A\n \nA B", f.sans), 1);
    ASSERT_EQ(space.runs.size(), 3u);
    const CharGlyph* lone = space.runs[1]->glyphs.at(0);
    EXPECT_TRUE(lone->commands.empty());
    EXPECT_EQ(lone->glyphSize.width, 90);
    EXPECT_EQ(lone->glyphSize.height, 1);
    const CharGlyph* inner = space.runs[2]->glyphs.at(1);
    EXPECT_TRUE(inner->commands.empty());
    EXPECT_EQ(inner->glyphSize.width, 0);
  }
  {
    Shaped breaks(Text(U"\nA", f.sans), 1);
    ASSERT_EQ(breaks.runs.size(), 2u);
    EXPECT_TRUE(breaks.runs[0]->isBreak);
    EXPECT_TRUE(breaks.runs[0]->beginsLine);
    EXPECT_TRUE(breaks.runs[0]->glyphs.empty());
    EXPECT_EQ(breaks.runs[0]->font, nullptr);
    EXPECT_EQ(breaks.runs[0]->direction, 0);
  }
  // A font whose file is gone gives no run instead of a crash.
  class GoneFont : public ICharFont {
   public:
    GoneFont() { SetFaceData("/nonexistent.ttf", "G", "R", "G", 0, 0, 400, 0); }
    bool hasGlyph(uint32_t) const override { return true; }
  } gone;
  Shaped missing(Text(U"A", &gone), 1);
  EXPECT_TRUE(missing.runs.empty());
}

TEST(LineMeasures, BoldExtraUnderlineAndSpacing) {
  struct BoldCase {
    uint32_t size;
    bool bold, withOutline;
    float expected;
  } bold[] = {{200, true, true, 7}, {100, true, true, 4}, {20, true, true, 1}, {200, false, true, 0}, {200, true, false, 0}};
  for (const BoldCase& c : bold) {
    std::unique_ptr<CharGlyph> g(MakeGlyph(c.size, c.bold, c.withOutline));
    EXPECT_EQ(g->BoldExtraWidth(), c.expected) << c.size << " " << c.bold << " " << c.withOutline;
  }
  std::unique_ptr<CharGlyph> badBold(MakeGlyph(200, true, false));
  badBold->commands.push_back(std::make_unique<CmdBadChar>());
  EXPECT_TRUE(badBold->IsSyntheticBold());

  struct UnderlineCase {
    uint32_t size;
    bool underline;
    float expected;
  } underline[] = {{200, true, 7}, {134, true, 5}, {133, true, 3}, {100, true, 3}, {66, true, 1}, {200, false, 0}};
  for (const UnderlineCase& c : underline) {
    LineObject line(false);
    line.frags.push_back(new LineFrag_L2R(false, 1, {MakeGlyph(c.size, false, true, c.underline), MakeGlyph(20)}));
    line.Measure(true);
    EXPECT_EQ(line.underlineThickness, c.expected) << c.size;
    // Zero-height fragments: the cross size falls back to the largest font size + 4.
    EXPECT_EQ(line.height, static_cast<float>(c.size) + 4);
  }
  std::unique_ptr<LineObject> three(MakeLine(100, 50, 3, 0));
  EXPECT_EQ(three->Width(false, 10), 120);
  std::unique_ptr<LineObject> one(MakeLine(100, 50, 1, 0));
  EXPECT_EQ(one->Width(false, 10), 100);
}

TEST(AlignmentPass, HorizontalWorkedValues) {
  struct Case {
    Alignment alignment;
    float shift;
  } cases[] = {{0, 0}, {1, 20}, {2, 40}, {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    TextLayoutL2R layout(1, c.alignment, 0, 0);
    layout.mutableLines() = {MakeLine(100, 50, 2, 0), MakeLine(60, 40, 2, 50)};
    layout._adjust_with_attribute();
    layout.CollectGlyphs();
    EXPECT_EQ(layout.glyphs()[2]->layoutOffset.x, c.shift);
    EXPECT_EQ(layout.glyphs()[3]->layoutOffset.x, 10 + c.shift);
    EXPECT_EQ(layout.glyphs()[3]->layoutOffset.y, 50);
    EXPECT_EQ(layout.lines()[1]->rect.origin.x, c.shift);
    EXPECT_EQ(layout.size().width, 100);
    EXPECT_EQ(layout.size().height, 90);
  }
  {
    // Character spacing 10 on 3 glyphs; the widest line 100.7 gives a width of 100 (+ spacing).
    TextLayoutL2R layout(1, 0, 10, 0);
    layout.mutableLines() = {MakeLine(100.7f, 50, 3, 0)};
    layout._adjust_with_attribute();
    layout.CollectGlyphs();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(layout.glyphs()[k]->layoutOffset.x, 10.0f * k + 10.0f * k);
    EXPECT_FLOAT_EQ(layout.lines()[0]->rect.size.width, 120.7f);
    EXPECT_EQ(layout.size().width, 120);
  }
  {
    // Synthetic bold at size 200: the glyph sits 3.5 in, later glyphs 7 further.
    TextLayoutL2R layout(1, 0, 0, 0);
    LineObject* line = MakeLine(100, 50, 2, 0);
    line->frags[0]->glyphs[0]->bold = true;
    line->frags[0]->glyphs[0]->size = 200;
    layout.mutableLines() = {line};
    layout._adjust_with_attribute();
    EXPECT_EQ(line->frags[0]->glyphs[0]->layoutOffset.x, 3.5f);
    EXPECT_EQ(line->frags[0]->glyphs[1]->layoutOffset.x, 10 + 7);
    EXPECT_EQ(layout.size().width, 107);
    EXPECT_EQ(layout.size().height, 57);  // the line's bold allowance stacks too
  }
  {
    // Line spacing 10 and an underline of 7 on the first line move the second down by 17.
    TextLayoutL2R layout(1, 0, 0, 10);
    LineObject* first = MakeLine(100, 50, 1, 0);
    first->underlineThickness = 7;
    layout.mutableLines() = {first, MakeLine(100, 50, 1, 50)};
    layout._adjust_with_attribute();
    EXPECT_EQ(layout.lines()[1]->frags[0]->glyphs[0]->layoutOffset.y, 50 + 17);
    EXPECT_EQ(layout.lines()[1]->rect.origin.y, 50 + 17);
    EXPECT_EQ(layout.size().height, 50 + 17 + 50);
    // Relayout with the stored values changes nothing; a new spacing recomputes the offsets.
    EXPECT_FALSE(layout.Relayout(0, 0, 10));
    EXPECT_TRUE(layout.Relayout(0, 0, 20));
    EXPECT_EQ(layout.lines()[1]->frags[0]->glyphs[0]->layoutOffset.y, 50 + 27);
  }
  {
    // A run ending with a space pushes the next run of the line by 0.6 x its first glyph's width.
    TextLayoutL2R layout(1, 0, 0, 0);
    LineObject* line = MakeLine(200, 50, 2, 0);
    line->frags[0]->glyphs[1]->codepoint = 32;
    CharGlyph* next = MakeGlyph(100);
    next->glyphSize.width = 51;
    next->fragOrigin = {100, 0};
    line->frags.push_back(new LineFrag_L2R(false, 1, {next}));
    line->glyphCount = 3;
    layout.mutableLines() = {line};
    layout._adjust_with_attribute();
    EXPECT_EQ(next->layoutOffset.x, 100 + 30);
    EXPECT_EQ(layout.size().width, 230);
  }
  TextLayoutL2R empty(1, 1, 5, 5);
  empty._adjust_with_attribute();
  EXPECT_EQ(empty.size().width, 0);
  EXPECT_EQ(empty.size().height, 0);
  // One line: a new line spacing is stored but answers false.
  TextLayoutL2R single(1, 0, 0, 0);
  single.mutableLines() = {MakeLine(10, 10, 1, 0)};
  EXPECT_FALSE(single.SetLineSpace(4));
  EXPECT_EQ(single.lineSpace(), 4);
}

TEST(AlignmentPass, VerticalColumnsFromTheRight) {
  TextLayoutT2B layout(3, 0, 0, 10);
  // Placement put the first line after the second one's 80; the spacing comes from the pass.
  layout.mutableLines() = {MakeLine(100, 300, 2, 80, true), MakeLine(80, 200, 2, 0, true)};
  layout._adjust_with_attribute();
  EXPECT_EQ(layout.lines()[1]->rect.origin.x, 0);
  EXPECT_EQ(layout.lines()[0]->rect.origin.x, 90);
  EXPECT_EQ(layout.size().width, 190);
  EXPECT_EQ(layout.size().height, 300);
  // Centred: the shorter column moves down by half the difference.
  EXPECT_TRUE(layout.SetAlignment(1));
  EXPECT_EQ(layout.lines()[1]->rect.origin.y, 50);
  EXPECT_EQ(layout.lines()[1]->frags[0]->glyphs[0]->layoutOffset.y, 50);
  EXPECT_EQ(layout.lines()[1]->frags[0]->glyphs[0]->layoutOffset.x, 0);
  EXPECT_EQ(layout.lines()[0]->frags[0]->glyphs[0]->layoutOffset.x, 90);
}

TEST(TextLayout, LineBreaksMakeLines) {
  const TestFonts& f = Fonts();
  struct Case {
    const char* name;
    std::u32string text;
    std::vector<bool> emptyLines;
  } cases[] = {
      {"LF", U"Ab\nAb", {false, false}},
      {"CR", U"Ab\rAb", {false, false}},
      {"CR LF", U"Ab\r\nAb", {false, true, false}},
      {"trailing LF", U"Ab\n", {false}},
      {"leading LF", U"\nAb", {false}},
      {"only breaks", U"\n\n", {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TextLayoutBase> layout(TextLayoutBase::CreateFrom(Text(c.text, f.sans), 1, 0, 0, 0));
    const std::vector<LineInfo> lines = layout->GetLineInfos();
    ASSERT_EQ(lines.size(), c.emptyLines.size());
    for (size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k].isEmptyLine, c.emptyLines[k]) << k;
    for (size_t k = 1; k < lines.size(); ++k) {
      EXPECT_FLOAT_EQ(lines[k].rect.top(), lines[k - 1].rect.bottom());
      EXPECT_EQ(lines[k].rect.size.height, lines[0].rect.size.height);  // empty lines take a neighbour's
    }
    if (c.emptyLines.front() && c.emptyLines.size() == 2) { EXPECT_EQ(lines[0].rect.size.height, 200); }
    if (lines.size() > 1 && !c.emptyLines.back()) {
      // The second line's glyphs lie below the first line's.
      const auto& glyphs = layout->glyphs();
      ASSERT_EQ(glyphs.size(), 4u);
      EXPECT_GT(glyphs[2]->Top(), glyphs[0]->Bottom());
      EXPECT_EQ(glyphs[2]->Left(), glyphs[0]->Left());
    }
  }
  // A leading break adds nothing to the first line.
  std::unique_ptr<TextLayoutBase> plain(TextLayoutBase::CreateFrom(Text(U"Ab", f.sans), 1, 0, 0, 0));
  std::unique_ptr<TextLayoutBase> leading(TextLayoutBase::CreateFrom(Text(U"\nAb", f.sans), 1, 0, 0, 0));
  EXPECT_EQ(plain->size().width, leading->size().width);
  EXPECT_EQ(plain->size().height, leading->size().height);
}

TEST(TextLayout, ArabicRunsRightToLeft) {
  const TestFonts& f = Fonts();
  const std::u32string marhaba = U"\u0645\u0631\u062D\u0628\u0627";
  std::unique_ptr<TextLayoutBase> layout(TextLayoutBase::CreateFrom(Text(marhaba, f.sans), 0, 0, 0, 0));
  EXPECT_NE(dynamic_cast<TextLayoutR2L*>(layout.get()), nullptr);
  EXPECT_EQ(layout->direction(), 0);
  const auto& glyphs = layout->glyphs();
  ASSERT_EQ(glyphs.size(), 5u);
  // Visual order: the last character is leftmost, each glyph right of the one before.
  EXPECT_EQ(glyphs.front()->index, 4);
  EXPECT_EQ(glyphs.back()->index, 0);
  for (size_t k = 1; k < glyphs.size(); ++k) EXPECT_GT(glyphs[k]->Left(), glyphs[k - 1]->Left());
  EXPECT_GT(layout->size().width, 0);

  // Mixed Latin and Arabic: the default class keeps runs in text order.
  std::unique_ptr<TextLayoutBase> mixed(TextLayoutBase::CreateFrom(Text(U"ab " + marhaba, f.sans), 0, 0, 0, 0));
  EXPECT_NE(dynamic_cast<TextLayoutDefault*>(mixed.get()), nullptr);
  EXPECT_EQ(mixed->glyphs().front()->index, 0);

  // Right to left with two fonts: the second run is placed at the left.
  auto twoFonts = Text(U"ab\u4E2D", f.sans);
  twoFonts[2].font = f.wqy;
  std::unique_ptr<TextLayoutBase> r2l(TextLayoutBase::CreateFrom(twoFonts, 2, 0, 0, 0));
  const auto& g = r2l->glyphs();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g.front()->codepoint, 0x4E2Du);
  EXPECT_LT(g.front()->Left(), g.back()->Left());
}

TEST(TextLayout, VerticalCjkFollowsHarfBuzzVerticalAdvances) {
  const TestFonts& f = Fonts();
  const std::u32string text = U"\u4E2D\u6587\u5B57";
  std::unique_ptr<TextLayoutBase> layout(TextLayoutBase::CreateFrom(Text(text, f.wqy), 3, 0, 0, 0));
  ASSERT_NE(dynamic_cast<TextLayoutT2B*>(layout.get()), nullptr);
  const auto& glyphs = layout->glyphs();
  ASSERT_EQ(glyphs.size(), 3u);

  // HarfBuzz's own vertical shaping of the same text at the same size.
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, kTextLayoutWqy, f.wqy->faceIndex(), &face), 0);
  SetFaceCharSize(face, 200);
  hb_font_t* font = hb_ft_font_create(face, nullptr);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), 3, 0, 3);
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
  hb_shape(font, buffer, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
  ASSERT_EQ(n, 3u);
  float penY = 0;
  for (unsigned k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    const CharGlyph* g = glyphs[k];
    EXPECT_EQ(g->advance.y, static_cast<float>(pos[k].y_advance) / 64.0f);
    EXPECT_LT(g->advance.y, 0);
    // The glyph's top in the column is where HarfBuzz's pen, offset and bearing put it.
    EXPECT_FLOAT_EQ(g->Top(), -(penY + g->glyphOffset.y + g->bearing.y));
    penY += static_cast<float>(pos[k].y_advance) / 64.0f;
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  // The glyph box reaching farthest left starts at x = 2.
  float left = 1e9f;
  for (const CharGlyph* g : glyphs) left = std::min(left, g->Left());
  EXPECT_EQ(left, 2);

  // Two lines: the first is the right column, and still listed first.
  std::unique_ptr<TextLayoutBase> two(TextLayoutBase::CreateFrom(Text(U"\u4E2D\u6587\n\u5B57", f.wqy), 3, 0, 0, 0));
  const auto infos = two->GetLineInfos();
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_GT(infos[0].rect.left(), infos[1].rect.left());
  EXPECT_EQ(infos[1].rect.left(), 0);
  EXPECT_GT(two->glyphs().front()->Left(), two->glyphs().back()->Left());
}

TEST(TextLayout, SidewaysRunsSwapTheHorizontalExtent) {
  const TestFonts& f = Fonts();
  std::unique_ptr<TextLayoutBase> flat(TextLayoutBase::CreateFrom(Text(U"Ab", f.sans), 1, 0, 0, 0));
  std::unique_ptr<TextLayoutBase> turned(TextLayoutBase::CreateFrom(Text(U"Ab", f.sans), 4, 0, 0, 0));
  ASSERT_NE(dynamic_cast<TextLayoutT2B*>(turned.get()), nullptr);
  ASSERT_EQ(turned->lines().size(), 1u);
  EXPECT_NE(dynamic_cast<LineFrag_VFake*>(turned->lines()[0]->frags.at(0)), nullptr);
  EXPECT_EQ(turned->size().height, flat->size().width);
  EXPECT_EQ(turned->size().width, flat->lines()[0]->height);
  // Turned clockwise: the first letter's box is above the second's, and boxes are swapped.
  const auto& g = turned->glyphs();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_LT(g[0]->Top(), g[1]->Top());
  EXPECT_EQ(g[0]->box.size.width, flat->glyphs()[0]->box.size.height);
}
