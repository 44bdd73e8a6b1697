// The font manager: its build and lookups over fonts made in memory, and the two scans over a
// fontconfig configuration of the test's own (DejaVu Sans and the WenQuanYi collection).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "TextEngine/CharData.h"
#include "TextEngine/CharFontFT.h"
#include "TextEngine/CharFontSystem.h"
#include "TextEngine/FontManager.h"
#include "support/TempFolder.h"

using namespace brevanto;
namespace fs = std::filesystem;

namespace {

using Items = std::vector<LocalizedName::Item>;

// Stands in for a real font: names, weight and slant go straight to SetFaceData and no file is
// opened. The glyph count is free to choose, since the manager picks its default font by it. Face
// index and open index get the same value.
class TestFont : public ICharFont {
 public:
  TestFont(std::string family, std::string style, int weight = 400, int slant = 0, std::string path = "",
           int faceIndex = 0, int glyphs = 10) : glyphs_(glyphs) {
    // The path is made in its own statement before family and style are moved away below.
    // "Helvetica" with "Bold" gives "/fonts/Helvetica-Bold.ttf". Two fonts of equal family and
    // style would share that path, so such tests pass their own.
    if (path.empty()) path = "/fonts/" + family + "-" + style + ".ttf";
    SetFaceData(std::move(path), std::move(family), std::move(style), "PS", faceIndex, faceIndex, weight, slant);
  }
  int glyphCount() const override { return glyphs_; }

 private:
  int glyphs_;
};

}  // namespace

// With no fonts there is nothing to fall back on, so FindByIdentity and FindByFamilyStyle, which
// otherwise answer the default font, give null here. Callers have to allow for that.
TEST(FontManagerBuild, EmptyManagerAnswersNull) {
  FontManager manager;
  manager.Build("en", {});
  EXPECT_TRUE(manager.fonts().empty());
  EXPECT_TRUE(manager.families().empty());
  EXPECT_EQ(manager.DefaultFont(), nullptr);
  EXPECT_EQ(manager.FindByIdentity("X"), nullptr);
  EXPECT_EQ(manager.FindByFamilyStyle("A", "B"), nullptr);
  // Both the wanted style and the font list are empty here, and the lookup still has to return
  // null.
  EXPECT_EQ(manager.FindFontWithGlyph(nullptr, 65), nullptr);
  EXPECT_EQ(manager.FamilyIndexOf("X"), -1);
}

TEST(FontManagerBuild, NumbersEqualNamesAndSerialsInDisplayOrder) {
  FontManager manager;
  // The first two fonts share the name "Arial", as an empty style leaves the family alone, and
  // differ in path and face index. Zeta has 50 glyphs against the default 10. The language tag is
  // in mixed case, and the names expected below are the faces' own.
  manager.Build("DeFaUlT", {new TestFont("Arial", "", 400, 0, "/c.ttf", 0),
                            new TestFont("Arial", "", 400, 0, "/a.ttf", 1),
                            new TestFont("Zeta", "Bold", 700, 0, "/z.ttf", 0, 50)});
  ASSERT_EQ(manager.fontCount(), 3);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    // After a build the serial equals the position in display order, so FontAt(i) and serial() can
    // stand for each other.
    EXPECT_EQ(manager.FontAt(i)->serial(), i);
    names.push_back(manager.FontAt(i)->Name());
  }
  // Ties broken by (path, face index): /a.ttf before /c.ttf.
  EXPECT_EQ(names, (std::vector<std::string>{"Arial", "Arial (1)", "Zeta Bold"}));
  // /c.ttf was handed in first and still comes second: the path decides between equal names, not
  // the order of the input.
  EXPECT_EQ(manager.FontAt(1)->path(), "/c.ttf");
  // Indexes just outside 0 to 2 give null, so a caller may probe without checking the count.
  EXPECT_EQ(manager.FontAt(-1), nullptr);
  EXPECT_EQ(manager.FontAt(3), nullptr);
  // The default is the font with the most glyphs, 50 against 10 and 10, although Zeta is last in
  // display order.
  EXPECT_EQ(manager.DefaultFont()->familyName(), "Zeta");
  // Once there are fonts, an unknown identity gives the default font instead of null, and FamilyOf
  // follows the same rule.
  EXPECT_EQ(manager.FindByIdentity("nothing"), manager.DefaultFont());
  EXPECT_EQ(manager.FindByIdentity(manager.FontAt(1)->Identity()), manager.FontAt(1));
  EXPECT_EQ(manager.FamilyOf("nothing"), manager.DefaultFont()->family());
  // FindByPath has no such fallback: /a.ttf was listed with face 1 only, so asking for face 0
  // gives null. A face index of -1 accepts whichever face of the file is listed.
  EXPECT_EQ(manager.FindByPath("/a.ttf", 0), nullptr);
  EXPECT_EQ(manager.FindByPath("/a.ttf", -1), manager.FindByPath("/a.ttf", 1));
}

// A font added later has to end up with all that a build gives it: serial, family, a place among
// the fallback fonts and a chance to become the default.
TEST(FontManagerBuild, AddFontAfterTheBuildCompletesTheFont) {
  FontManager manager;
  manager.Build("en", {new TestFont("Zeta", "Regular", 400, 0, "/z.ttf", 0, 5)});
  // A file already listed is refused, whatever the face: the font stays ours.
  TestFont refused("Zeta", "Bold", 700, 0, "/z.ttf", 1);
  // The refused font is a local object, while the accepted ones are made with new. Keeping a
  // pointer to it would leave the manager with a dead font after this test.
  manager.AddFont(&refused);
  EXPECT_EQ(manager.fontCount(), 1);
  auto* bold = new TestFont("Zeta", "Bold", 700, 0, "/zb.ttf", 0, 50);
  auto* other = new TestFont("Other", "Regular", 400, 0, "/o.ttf", 0, 1);
  manager.AddFonts({bold, other});
  ASSERT_EQ(manager.fontCount(), 3);
  // Added fonts are numbered on from the end and the list is not sorted again: "Zeta Bold" gets 1
  // and "Other Regular" 2, although Other would sort first. Serials handed out before stay valid.
  EXPECT_EQ(bold->serial(), 1);
  EXPECT_EQ(other->serial(), 2);
  EXPECT_EQ(manager.FindByIdentity(bold->Identity()), bold);
  // The default is chosen again after the addition: 50 glyphs beat the 5 of the font that was the
  // default until now.
  EXPECT_EQ(manager.DefaultFont(), bold);
  // The fallback list is extended too; the font with a single glyph stands at its end.
  EXPECT_EQ(manager.fallbackFonts().back(), other);
  ASSERT_NE(bold->family(), nullptr);
  // The bold face joins the family that Zeta Regular already has, so that family's PickFont and
  // hasBold take it into account at once.
  EXPECT_EQ(bold->family(), manager.FontAt(0)->family());
  EXPECT_EQ(bold->family()->PickFont(true, false), bold);
  EXPECT_TRUE(bold->family()->hasBold());
  ASSERT_NE(other->family(), nullptr);
  // A family name not seen before makes a new family, placed after the existing one at index 0.
  EXPECT_EQ(manager.IndexOfFamily(other->family()), 1);
}

TEST(FontManagerBuild, LanguageGroupsAndFamilies) {
  FontManager manager;
  auto* chinese = new TestFont("Zh Font", "Regular", 400, 0);
  // The arguments are full names, families, styles and the languages of the face. The order of the
  // items matters: nothing here fits zh-tw exactly, so the last item, "Zh Font", becomes the name.
  chinese->SetLocalizedNames(std::make_unique<LocalizedName>(Items{{"Full CN", "zh-cn"}, {"Zh Font", "en"}},
                                                             Items{}, Items{}, std::vector<std::string>{"zh-cn"}));
  // The Helvetica faces are handed in out of order, bold first, so that the order checked below
  // must come from the family itself.
  manager.Build("zh-tw", {new TestFont("Helvetica", "Bold", 700), new TestFont("Helvetica", "Regular", 400),
                          new TestFont("Helvetica", "Italic", 400, 110), new TestFont("HELVETICA", "Light", 300),
                          chinese});
  // The zh-cn full name counts for zh-tw through the prefix; its name falls back to the last item.
  EXPECT_EQ(manager.FontAt(0), chinese);
  EXPECT_EQ(chinese->Name(), "Zh Font");
  // Family names are compared with case: "HELVETICA" is a family of its own beside "Helvetica" and
  // "Zh Font", which makes three. The name lookups, in contrast, ignore case.
  ASSERT_EQ(manager.families().size(), 3u);
  const FamilySet* helvetica = nullptr;
  for (const FamilySet* f : manager.families())
    if (f->name() == "Helvetica") helvetica = f;
  ASSERT_NE(helvetica, nullptr);
  ASSERT_EQ(helvetica->fontCount(), 3u);
  // Inside a family the lighter weight comes first and the upright face precedes the slanted one:
  // 400/0, 400/110, 700/0.
  EXPECT_EQ(helvetica->fonts()[0]->styleName(), "Regular");
  EXPECT_EQ(helvetica->fonts()[1]->styleName(), "Italic");
  EXPECT_EQ(helvetica->fonts()[2]->styleName(), "Bold");
  EXPECT_TRUE(helvetica->hasBold());
  EXPECT_TRUE(helvetica->hasItalic());
  // A family has no identity of its own making; it answers with that of its first font.
  EXPECT_EQ(helvetica->Identity(), helvetica->fonts()[0]->Identity());
  // The index of a family can be had from the family or from the identity of a member. The last
  // member is used, so an index that knew only first fonts would fail.
  EXPECT_EQ(manager.IndexOfFamily(helvetica), manager.FamilyIndexOf(helvetica->fonts()[2]->Identity()));
  for (const ICharFont* f : manager.fonts()) EXPECT_NE(f->family(), nullptr);
}

TEST(FontManagerBuild, NameLookupsMatchSubstringsIgnoringCase) {
  FontManager manager;
  manager.Build("en", {new TestFont("Arial Black", "Regular"), new TestFont("ARIAL", "Bold Italic"),
                       new TestFont("Arial", "SemiBold"), new TestFont("", "Regular", 400, 0, "/noname.ttf")});
  // Display order: "ARIAL Bold Italic", "Arial Black Regular", "Arial SemiBold", "Undef Name".
  EXPECT_EQ(manager.FindByFamily("arial")->familyName(), "ARIAL");
  // An empty name is contained in every family name, so the first font in display order answers.
  EXPECT_EQ(manager.FindByFamily("")->familyName(), "ARIAL");
  EXPECT_EQ(manager.FindByFamilyStyle("arial", ""), manager.FindByFamily("arial"));
  // Both parts have to match in the same font. ARIAL and Arial Black contain the family but not
  // "semibold", so the search goes on to the third font.
  EXPECT_EQ(manager.FindByFamilyStyle("arial", "semibold")->styleName(), "SemiBold");
  // Only Arial Black contains "black", and its style is Regular. No font satisfies both parts, so
  // the default font is returned, not a font that matches the family alone.
  EXPECT_EQ(manager.FindByFamilyStyle("black", "bold"), manager.DefaultFont());
  // FindExact compares whole names, still ignoring case. An empty style accepts any style, here
  // "Bold Italic".
  EXPECT_EQ(manager.FindExact("arial", "")->familyName(), "ARIAL");
  // "bold" is only a part of "Bold Italic" and "SemiBold", which is not enough here. A miss gives
  // null and not the default, so this is the lookup to use for asking whether a font exists.
  EXPECT_EQ(manager.FindExact("arial", "bold"), nullptr);
  EXPECT_EQ(manager.FindExact("nosuch", ""), nullptr);
  EXPECT_EQ(manager.FindByFamily("nosuch"), manager.DefaultFont());
}

// ---- scans over real fonts ----

class FontScan : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The folder tree and the configuration must be
  // complete before FONTCONFIG_FILE is set, and the variable must be set before a test scans
  // fonts.
  static void SetUpTestSuite() {
    folder_.emplace();
    const fs::path root = folder_->Path();
    fs::create_directories(root / "system");
    fs::create_directories(root / "extra" / ".hidden");
    fs::create_directories(root / "extra" / "sub");
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    // copy_file throws when its source does not exist, so the suite needs the DejaVu and WenQuanYi
    // fonts installed at these paths.
    fs::copy_file(dejavu / "DejaVuSans.ttf", root / "system" / "DejaVuSans.ttf");
    fs::copy_file(dejavu / "DejaVuSans-Bold.ttf", root / "system" / "DejaVuSans-Bold.ttf");
    // This one file holds two faces, so three files in the system folder make four fonts.
    fs::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", root / "system" / "wqy-microhei.ttc");
    // Same content as the system's bold face under another path: it must be listed as a font of
    // its own, yet it produces the same identity.
    fs::copy_file(dejavu / "DejaVuSans-Bold.ttf", root / "extra" / "sub" / "Copy.ttf");
    // A valid font in a hidden folder, so that only the folder's name can be the reason for
    // leaving it out.
    fs::copy_file(dejavu / "DejaVuSans.ttf", root / "extra" / ".hidden" / "Hidden.ttf");
    std::ofstream(root / "extra" / "notes.txt") << "not a font";
    // Only the system folder is named, so fonts installed on the machine do not change the counts,
    // and the cache stays inside the temporary folder. The stream is a temporary, closed at the
    // end of the statement, so the file is complete when fontconfig reads it.
    std::ofstream(root / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" << (root / "system").string()
                                       << "</dir>\n<cachedir>" << (root / "cache").string()
                                       << "</cachedir>\n</fontconfig>\n";
    const char* old = std::getenv("FONTCONFIG_FILE");
    // The old value is copied into a string because the pointer from getenv may no longer be valid
    // after setenv.
    if (old != nullptr) oldConfig_ = old;
    setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
  }
  static void TearDownTestSuite() {
    // A variable that was not set before is removed again; setting it to an empty string would not
    // be the same state.
    if (oldConfig_)
      setenv("FONTCONFIG_FILE", oldConfig_->c_str(), 1);
    else
      unsetenv("FONTCONFIG_FILE");
    folder_.reset();
  }
  // Valid only between set-up and tear-down, as folder_ is empty outside that span.
  static fs::path Root() { return folder_->Path(); }

  // An optional, so the folder is made in SetUpTestSuite and not during static initialization, and
  // goes away at a defined moment.
  static inline std::optional<TempFolder> folder_;
  // Empty means that the variable was not set, which an empty string could not tell apart from a
  // variable set to "".
  static inline std::optional<std::string> oldConfig_;
};

TEST_F(FontScan, SystemScanReadsEveryFaceWithNamesAndCoverage) {
  int progressCalls = 0;
  std::vector<ICharFont*> fonts = ScanSystemFonts([&](const ICharFont*) { ++progressCalls; });
  ASSERT_EQ(fonts.size(), 4u);
  // The callback runs once per face, not once per file: four calls for three files.
  EXPECT_EQ(progressCalls, 4);
  FontManager manager;
  manager.Build("en", fonts);
  const std::string wqy = (Root() / "system" / "wqy-microhei.ttc").string();
  ICharFont* face0 = manager.FindByPath(wqy, 0);
  ICharFont* face1 = manager.FindByPath(wqy, 1);
  ASSERT_NE(face0, nullptr);
  ASSERT_NE(face1, nullptr);
  // The open index picks the face inside the collection; with 0 the second face would open as the
  // first.
  EXPECT_EQ(face1->openIndex(), 1);
  EXPECT_EQ(face0->familyName(), "WenQuanYi Micro Hei");
  EXPECT_EQ(face1->postscriptName(), "WenQuanYiMicroHeiMono");
  // Two faces of one file must stay distinguishable by identity alone, since a lookup by identity
  // has no path to go by.
  EXPECT_NE(face0->Identity(), face1->Identity());
  // Fonts from the system scan carry a native font; one found in an extra folder has none, and
  // null is accepted as input.
  EXPECT_NE(CharFontSystem::NativeFont(face0), nullptr);
  EXPECT_EQ(CharFontSystem::NativeFont(nullptr), nullptr);

  // "Book" is the style name of DejaVu's normal face, whose weight is nevertheless 400.
  ICharFont* sans = manager.FindExact("dejavu sans", "book");
  ICharFont* bold = manager.FindExact("DejaVu Sans", "Bold");
  ASSERT_NE(sans, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(sans->weight(), 400);
  EXPECT_EQ(bold->weight(), 700);
  EXPECT_TRUE(sans->hasGlyph(0x0627));  // Arabic alef
  // DejaVu Sans lacks this character and WenQuanYi has it, which is what makes the fallback search
  // below meaningful.
  EXPECT_FALSE(sans->hasGlyph(0x4E2D));
  EXPECT_TRUE(face0->hasGlyph(0x4E2D));
  // The font with most glyphs is the default; a CJK character falls back to WenQuanYi.
  for (const ICharFont* f : manager.fonts()) EXPECT_LE(f->glyphCount(), manager.DefaultFont()->glyphCount());
  // sans gives the wanted style here, not the font to search; the answer has to come from the
  // collection.
  const ICharFont* cjk = manager.FindFontWithGlyph(sans, 0x4E2D);
  ASSERT_NE(cjk, nullptr);
  EXPECT_EQ(cjk->path(), wqy);
  EXPECT_EQ(sans->family(), bold->family());
  EXPECT_EQ(sans->family()->PickFont(true, false), bold);
  // The family has no italic face in this folder, so the regular one answers.
  EXPECT_EQ(sans->family()->PickFont(false, true), sans);
  EXPECT_EQ(manager.FindByFamilyStyle("NoSuchFamily", "Bold"), manager.DefaultFont());
}

TEST_F(FontScan, InitDropsExtraCopiesOfSystemFilesAndIdentitiesAreStable) {
  FontManager first;
  // The folders are scanned on top of the system fonts. A file already listed is not added twice,
  // and a folder that does not exist is passed over without failing the whole Init.
  first.Init("en", {(Root() / "system").string(), (Root() / "extra").string(), (Root() / "missing").string()},
             nullptr);
  // Four system faces; the system folder again adds only duplicates; the extra folder adds one
  // copy (its hidden folder and text file add nothing).
  ASSERT_EQ(first.fontCount(), 5);
  const std::string copy = (Root() / "extra" / "sub" / "Copy.ttf").string();
  ICharFont* extra = first.FindByPath(copy, -1);
  ASSERT_NE(extra, nullptr);
  // This font came from a folder and not from the system scan, so it has no native font.
  EXPECT_EQ(CharFontSystem::NativeFont(extra), nullptr);
  const ICharFont* systemBold = first.FindByPath((Root() / "system" / "DejaVuSans-Bold.ttf").string(), -1);
  ASSERT_NE(systemBold, nullptr);
  // Equal display names: the earlier path keeps the plain name.
  EXPECT_EQ(extra->Name(), "DejaVu Sans Bold");
  EXPECT_EQ(systemBold->Name(), "DejaVu Sans Bold (1)");
  // Same names, index and glyph count: the copy shares the system face's identity, and the first
  // in display order answers.
  EXPECT_EQ(systemBold->Identity(), extra->Identity());
  EXPECT_EQ(first.FindByIdentity(systemBold->Identity()), extra);

  FontManager second;
  // Without the repeated and the missing folder the result has to be the same five fonts in the
  // same order, because identities and serials are compared between separately built managers.
  second.Init("en", {(Root() / "extra").string()}, nullptr);
  ASSERT_EQ(second.fontCount(), first.fontCount());
  for (int i = 0; i < first.fontCount(); ++i) {
    EXPECT_EQ(first.FontAt(i)->Identity(), second.FontAt(i)->Identity());
    EXPECT_EQ(first.FontAt(i)->path(), second.FontAt(i)->path());
  }
  EXPECT_EQ(first.DefaultFont()->path(), second.DefaultFont()->path());
}

// "zh" is read as zh-cn and "zh-hant" finds the traditional names, so both spellings give the same
// result as the regional tag.
TEST_F(FontScan, ChineseLanguagesChooseLocalizedNamesAndListThemFirst) {
  struct Case {
    const char* lang;
    const char* face0;
    const char* face1Family;
  } cases[] = {
      {"zh-cn", "文泉驿微米黑", "文泉驿等宽微米黑"},
      {"zh", "文泉驿微米黑", "文泉驿等宽微米黑"},
      {"zh-tw", "文泉驛微米黑", "文泉驛等寬微米黑"},
      {"zh-hant", "文泉驛微米黑", "文泉驛等寬微米黑"},
      {"en", "WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"},
  };
  const std::string wqy = (Root() / "system" / "wqy-microhei.ttc").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    // Each language needs newly scanned fonts: a font keeps the names selected first, so one
    // manager could not be switched from row to row.
    FontManager manager;
    manager.Init(c.lang, {}, nullptr);
    const ICharFont* face0 = manager.FindByPath(wqy, 0);
    const ICharFont* face1 = manager.FindByPath(wqy, 1);
    ASSERT_NE(face0, nullptr);
    ASSERT_NE(face1, nullptr);
    EXPECT_EQ(face0->Name(), c.face0);
    EXPECT_EQ(face1->localizedFamily(), c.face1Family);
    // The two faces are separate families; for Chinese they lead the list.
    EXPECT_NE(face0->family(), face1->family());
    if (std::string(c.lang) != "en") {
      // Both faces have this path, so the two checks hold whichever of them comes first.
      EXPECT_EQ(manager.FontAt(0)->path(), wqy);
      EXPECT_EQ(manager.FontAt(1)->path(), wqy);
    }
  }
}

// ---- markup over the process-wide manager ----

namespace {

// The markup reader reads the process-wide manager: build it once, over the test's fonts.
FontManager& SharedManager() {
  // A static local runs its initializer on the first call only, so the manager is not filled
  // twice. The first call has to come from a FontScan test, when the suite's fontconfig file is in
  // force.
  static bool built = [] {
    FontManager::Instance().Init("en", {}, nullptr);
    return true;
  }();
  (void)built;
  return FontManager::Instance();
}

}  // namespace

TEST_F(FontScan, MarkupReadsTagsClampsAndBrokenBlocks) {
  FontManager& fonts = SharedManager();
  ICharFont* bold = fonts.FindExact("DejaVu Sans", "Bold");
  ASSERT_NE(bold, nullptr);
  struct Case {
    const char* name;
    // Rows worth tracing: fs10 is raised to 20 and fs99999 cut to 2000, while fsxx ends at the
    // lower limit 20 and not at the default 200. A colour of three parts gets FF as its last byte,
    // even after a tag that set 40.
    std::string markup;
    std::string text;  // ASCII code points expected
    // Without tags the values are 200, 0xFFFFFFFF and 5. The zeros in the first two rows are not
    // compared, since no characters come out.
    uint32_t size, color, outlineSize;
    bool b, i, u, outline;
  } cases[] = {
      {"no opening block", "abc", "", 0, 0, 0, false, false, false, false},
      {"two bytes", "@{", "", 0, 0, 0, false, false, false, false},
      {"empty opening block", "@{}abc", "abc", 200, 0xFFFFFFFF, 5, false, false, false, false},
      {"size below range", "@{\\fs10}a", "a", 20, 0xFFFFFFFF, 5, false, false, false, false},
      {"size above range", "@{\\fs99999}a", "a", 2000, 0xFFFFFFFF, 5, false, false, false, false},
      {"size not a number", "@{\\fsxx}a", "a", 20, 0xFFFFFFFF, 5, false, false, false, false},
      {"outline size clamped", "@{\\ls5000\\l1}a", "a", 200, 0xFFFFFFFF, 1000, false, false, false, true},
      {"three colour parts", "@{\\fc#10203040\\fc#102030}a", "a", 200, 0x102030FF, 5, false, false, false, false},
      {"colour without #", "@{\\fc102030}a", "a", 200, 0xFFFFFFFF, 5, false, false, false, false},
      {"switches after size", "@{\\fs300\\b1\\i1\\u1}a", "a", 300, 0xFFFFFFFF, 5, true, true, true, false},
      {"switches before size", "@{\\b1\\fs300\\i1\\u1}a", "a", 300, 0xFFFFFFFF, 5, true, true, true, false},
      {"unclosed later block", "@{}ab@{\\b1cd", "ab", 200, 0xFFFFFFFF, 5, false, false, false, false},
      {"brace and lone @ are text", "@{}a}@b", "a}@b", 200, 0xFFFFFFFF, 5, false, false, false, false},
      {"unknown tag skipped", "@{\\xx1\\b1}a", "a", 200, 0xFFFFFFFF, 5, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CharData> chars = MarkupToCharData(c.markup);
    // Must be an ASSERT: the loop below indexes c.text by the number of characters read.
    ASSERT_EQ(chars.size(), c.text.size());
    for (size_t k = 0; k < chars.size(); ++k) {
      // One byte is compared with one code point, which works only while the expected text is
      // ASCII.
      EXPECT_EQ(chars[k].codepoint, static_cast<uint32_t>(c.text[k]));
      EXPECT_EQ(chars[k].font, fonts.DefaultFont());
      EXPECT_EQ(chars[k].size, c.size);
      EXPECT_EQ(chars[k].color, c.color);
      EXPECT_EQ(chars[k].outlineSize, c.outlineSize);
      EXPECT_EQ(chars[k].outline, c.outline);
      EXPECT_EQ(chars[k].bold, c.b);
      EXPECT_EQ(chars[k].italic, c.i);
      EXPECT_EQ(chars[k].underline, c.u);
    }
  }
  // Font tags: identity, family with style (the byte before "#" is dropped), unknown identity.
  EXPECT_EQ(MarkupToCharData("@{\\fi" + bold->Identity() + "}a")[0].font, bold);
  EXPECT_EQ(MarkupToCharData("@{\\fnDejaVu Sans#Bold}a")[0].font, bold);
  EXPECT_EQ(MarkupToCharData("@{\\fiNOPE}a")[0].font, fonts.DefaultFont());
  // A later unclosed block keeps what came before with its style.
  const auto kept = MarkupToCharData("@{\\b1}ab@{\\fs300}c@{\\i1d");
  // Styles add up from block to block: "c" keeps the bold of the first block and takes 300 from
  // the second. The "d" after the unclosed block is lost.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_TRUE(kept[2].bold);
  EXPECT_EQ(kept[2].size, 300u);
  // The byte 0xFF never occurs in valid UTF-8; the reader throws and does not drop the character.
  EXPECT_THROW(MarkupToCharData("@{}a\xFF"), std::range_error);
}

TEST_F(FontScan, MarkupRoundTripsStylesAndAtBrace) {
  FontManager& fonts = SharedManager();
  ICharFont* sans = fonts.FindExact("DejaVu Sans", "Book");
  ICharFont* cjk = fonts.FindExact("WenQuanYi Micro Hei", "");
  ASSERT_NE(sans, nullptr);
  ASSERT_NE(cjk, nullptr);
  auto make = [](char32_t c, ICharFont* font) {
    CharData d;
    d.codepoint = c;
    d.font = font;
    return d;
  };
  std::vector<CharData> text;
  // The text itself contains "@{", which would be read as the start of a block if it were written
  // unchanged.
  for (char32_t c : std::u32string(U"H@{i}@")) text.push_back(make(c, sans));
  // Only the "H" has this colour, so the writer must open a block before the next character to
  // return to FFFFFFFF.
  text[0].color = 0xFFFF0000u;
  text.push_back(make(U'\u4E2D', cjk));
  text.back().size = 300;
  text.back().bold = true;
  text.back().outline = true;
  // Zero differs from the default 5, so it has to be written out to survive the round trip.
  text.back().outlineSize = 0;
  text.push_back(make(U'{', cjk));
  // Copies the complete style of the character before it; then only the code point is put back.
  // The brace thus follows in the same run, with no block between.
  text.back() = text[text.size() - 2];
  text.back().codepoint = U'{';
  const std::string markup = CharDataToMarkup(text);
  // Compares whole characters, font pointers included, so the identity in the markup must lead
  // back to the same font object.
  EXPECT_EQ(MarkupToCharData(markup), text) << markup;
  // "@{" of the text is kept apart by an empty block.
  EXPECT_NE(markup.find("H@{\\fc#FFFFFFFF}@@{}{i}@"), std::string::npos) << markup;
  // One style for all: exactly one block, at the start.
  std::vector<CharData> plain{make(U'a', sans), make(U'b', sans)};
  // The first block names font, size and colour even at their default values; switches that are
  // off are left out.
  EXPECT_EQ(CharDataToMarkup(plain), "@{\\fi" + sans->Identity() + "\\fs200\\fc#FFFFFFFF}ab");
  // A change block holds only the changes, in the fixed order.
  plain[1].bold = true;
  // Set after bold but written before it: the output follows the writer's order, not that of the
  // assignments.
  plain[1].size = 250;
  EXPECT_EQ(CharDataToMarkup(plain), "@{\\fi" + sans->Identity() + "\\fs200\\fc#FFFFFFFF}a@{\\fs250\\b1}b");
  // An empty text gives an empty string, without the opening block.
  EXPECT_EQ(CharDataToMarkup({}), "");
  // No font: written as Arial, read back as the Arial match or the default font.
  const auto noFont = MarkupToCharData(CharDataToMarkup({make(U'x', nullptr)}));
  ASSERT_EQ(noFont.size(), 1u);
  // None of the scanned families contains "Arial", so FindByFamily gives the default font here.
  EXPECT_EQ(noFont[0].font, fonts.FindByFamily("Arial"));
}

TEST_F(FontScan, TextTypedIntoAnEmptyTextTakesTheDefaultFont) {
  FontManager& fonts = SharedManager();
  ASSERT_NE(fonts.DefaultFont(), nullptr);
  // The full style spelled out once; all three ways of typing into an empty text must agree with
  // it.
  const std::vector<CharData> expected =
      CharDataFromText(U"ab", fonts.DefaultFont(), DefaultCharSize, 0xFFFFFFFFu, false, 5);
  std::vector<CharData> appended, inserted, replaced;
  CharDataAppendText(appended, U"ab");
  // Position 3 lies past the end of an empty text and the range 0 to 2 below covers nothing; both
  // are accepted and act like appending.
  CharDataInsertText(inserted, U"ab", 3);
  CharDataReplaceText(replaced, U"ab", 0, 2);
  EXPECT_EQ(appended, expected);
  EXPECT_EQ(inserted, expected);
  EXPECT_EQ(replaced, expected);
  EXPECT_EQ(CharDataGetFont({}, 0), fonts.DefaultFont());
  CharData style;
  style.font = fonts.DefaultFont();
  // With no neighbour to copy from, the style is a plain CharData with only the font filled in, at
  // whatever position is asked.
  EXPECT_EQ(CharDataStyleForInsert({}, 4), style);
}
