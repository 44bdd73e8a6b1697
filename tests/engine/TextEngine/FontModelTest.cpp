// The font object, localized names and font choice, over fonts made in memory.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "TextEngine/FontManager.h"
#include "TextEngine/ICharFont.h"
#include "TextEngine/LocalizedName.h"

using namespace brevanto;

namespace {

using Items = std::vector<LocalizedName::Item>;

// A font whose coverage is a list of code points. It is independent of the glyph count, so a font
// may report 10 glyphs and still contain no character. The paths may repeat, as no manager
// compares them here.
class FakeFont : public ICharFont {
 public:
  FakeFont(std::string family, std::string style, int weight, int slant, std::string path = "/f.ttf",
           int faceIndex = 0, int glyphs = 10, std::vector<uint32_t> codes = {})
      : glyphs_(glyphs), codes_(std::move(codes)) {
    SetFaceData(std::move(path), std::move(family), std::move(style), "PS", faceIndex, faceIndex, weight, slant);
  }
  bool hasGlyph(uint32_t c) const override { return std::find(codes_.begin(), codes_.end(), c) != codes_.end(); }
  int glyphCount() const override { return glyphs_; }

 private:
  int glyphs_;
  std::vector<uint32_t> codes_;
};

}  // namespace

// Shows the order of choice: an exact tag, then related tags, then the last item. The order of the
// items is set against the expected answer in several rows, such as zh-hant, where HK wins
// although TW is listed first.
TEST(LocalizedName, GetPicksTheNameForTheLanguage) {
  struct Case {
    const char* name;
    Items items;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"no items", {}, "en", ""},
      {"single item for any tag", {{"J", "ja"}}, "en", "J"},
      {"zh-hant prefers zh-hk to zh-tw", {{"TW", "zh-tw"}, {"HK", "zh-hk"}}, "zh-hant", "HK"},
      {"zh-hans reads zh-cn", {{"TW", "zh-tw"}, {"CN", "zh-cn"}}, "zh-hans", "CN"},
      {"zh-hans exact tag", {{"TW", "zh-tw"}, {"HANS", "zh-hans"}}, "zh-hans", "HANS"},
      {"prefix of pt-br", {{"E", "en"}, {"P", "pt"}}, "pt-br", "P"},
      {"fallback is the last item", {{"E", "en"}, {"D", "de"}}, "fr", "D"},
      {"empty tag reads en", {{"D", "de"}, {"E", "en"}}, "", "E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalizedName names(c.items, {}, {}, {"en"});
    EXPECT_EQ(names.Get(0, c.lang), c.expected);
  }
  // Only the style list is filled, so the name found proves which list an unknown kind reads.
  LocalizedName styles({}, {}, {{"S1", "en"}}, {"en"});
  EXPECT_EQ(styles.Get(3, "en"), "S1");  // any kind other than 0 and 1 reads the styles
}

// Has decides whether a face counts for a language, and is stricter than Get: it never falls back
// to another item.
TEST(LocalizedName, HasMatchesTagPrefixesOnlyForFacesWithLanguages) {
  LocalizedName names({{"CN", "zh-cn"}}, {}, {}, {"zh-cn"});
  EXPECT_TRUE(names.Has(0, "zh"));
  EXPECT_TRUE(names.Has(0, "zh-cn"));
  // The tag asked for must be the beginning of an item's tag. "zh" begins "zh-cn", "zh-tw" does
  // not, so a caller who wants the wider match shortens the tag with LanguagePrefix first.
  EXPECT_FALSE(names.Has(0, "zh-tw"));
  // An empty tag is the beginning of every string but is treated as no match.
  EXPECT_FALSE(names.Has(0, ""));
  LocalizedName noLanguages({{"CN", "zh-cn"}}, {}, {}, {});
  // The same item as above, but the face lists no languages, and that alone makes the answer
  // false.
  EXPECT_FALSE(noLanguages.Has(0, "zh"));
  EXPECT_EQ(LanguagePrefix("zh-tw"), "zh");
  // A tag without a hyphen is returned whole.
  EXPECT_EQ(LanguagePrefix("de"), "de");
}

TEST(ICharFont, SelectNamesWithoutLocalizedNames) {
  FakeFont both("Fam", "Sty", 400, 0);
  both.SelectNames("de");
  // Family and style are joined by one space. Without a style no space is left at the end, and
  // without a family the style is not used at all.
  EXPECT_EQ(both.Name(), "Fam Sty");
  EXPECT_EQ(both.localizedFamily(), "Fam");
  EXPECT_EQ(both.localizedStyle(), "Sty");
  FakeFont noStyle("Fam", "", 400, 0);
  noStyle.SelectNames("en");
  EXPECT_EQ(noStyle.Name(), "Fam");
  FakeFont noFamily("", "Sty", 400, 0);
  noFamily.SelectNames("en");
  EXPECT_EQ(noFamily.Name(), "Undef Name");
}

TEST(ICharFont, SelectNamesReadsTheLanguageOnce) {
  FakeFont font("Own", "Reg", 400, 0);
  font.SetLocalizedNames(std::make_unique<LocalizedName>(
      Items{{"Full CN", "zh-cn"}, {"Full TW", "zh-tw"}, {"Full EN", "en"}},
      Items{{"Fam CN", "zh-cn"}, {"Fam TW", "zh-tw"}, {"Own", "en"}}, Items{}, std::vector<std::string>{"zh-cn"}));
  font.SelectNames("ZH");  // zh in any case means zh-cn
  EXPECT_EQ(font.Name(), "Full CN");
  EXPECT_EQ(font.localizedFamily(), "Fam CN");
  EXPECT_EQ(font.localizedStyle(), "Reg");  // no style items: the face's own
  // The first selection stays: this second call changes nothing although a zh-tw name exists. The
  // separate font below shows that the name would otherwise have been chosen.
  font.SelectNames("zh-TW");
  EXPECT_EQ(font.Name(), "Full CN");

  FakeFont tw("Own", "Reg", 400, 0);
  tw.SetLocalizedNames(std::make_unique<LocalizedName>(Items{{"Full CN", "zh-cn"}, {"Full TW", "zh-tw"}}, Items{},
                                                       Items{}, std::vector<std::string>{"zh-tw"}));
  tw.SelectNames("zh-TW");
  EXPECT_EQ(tw.Name(), "Full TW");
}

// The name sets a limit, not always a value: bold raises 400 to 700 but leaves 800, and light
// lowers 400 to 300 but leaves 200. Regular brings 500 back to 400. The whole style name must
// match, so "Bold Italic" changes nothing.
TEST(ICharFont, AdjustWeightByStyleName) {
  struct Case {
    const char* style;
    int weight;
    int expected;
  } cases[] = {{"bold", 400, 700},  {"Bold", 800, 800},   {"Regular", 500, 400},
               {"Light", 200, 200}, {"Light", 400, 300},  {"Bold Italic", 400, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    FakeFont font("F", c.style, c.weight, 0);
    font.AdjustWeightByStyleName();
    EXPECT_EQ(font.weight(), c.expected);
  }
}

TEST(ICharFont, IdentityIsCachedHexDigestWithFaceIndex) {
  FakeFont a("Fam", "Sty", 400, 0, "/x.ttc", 0);
  FakeFont b("Fam", "Sty", 400, 0, "/x.ttc", 1);
  const std::string id = a.Identity();
  // 32 hexadecimal digits, then "V" and the face index.
  ASSERT_EQ(id.size(), 34u);
  EXPECT_EQ(id.substr(32), "V0");
  // The first character outside the set is the "V" at 32, so all digits before it are upper case.
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), 32u);
  a.SetWeight(900);
  EXPECT_EQ(a.Identity(), id);
  // The face index goes into the digest as well as the suffix, so the first 32 characters differ
  // too.
  EXPECT_NE(b.Identity().substr(0, 32), id.substr(0, 32));
  EXPECT_EQ(b.Identity().substr(32), "V1");
  // Same names, index and glyph count in another file: the same identity.
  FakeFont c("Fam", "Sty", 700, 0, "/elsewhere.ttc", 0);
  // This font has weight 700 before its identity is first computed, so the match shows that weight
  // and path take no part in it, beyond what caching explains.
  EXPECT_EQ(c.Identity(), id);
}

TEST(ICharFont, StreamOutput) {
  FakeFont font("Fam", "Sty", 700, 110, "/p", 2);
  std::ostringstream out;
  // The cast gives the null pointer the type that selects the font's output operator. A font ends
  // with a line break, a null does not; slant is written before weight.
  out << &font << static_cast<const ICharFont*>(nullptr);
  EXPECT_EQ(out.str(), "font(Fam,Sty,PS,2,110,700)\nfont(nullptr)");
}

TEST(FontChoice, PickFontAndPickVariantFollowTheFamilyOrder) {
  FakeFont regular("F", "R", 400, 0), bold("F", "B", 700, 0);
  FamilySet two({&bold, &regular});
  // Bold was passed first, so the family does the sorting; PickFont relies on that order for its
  // fallbacks.
  ASSERT_EQ(two.fonts().front(), &regular);
  EXPECT_TRUE(two.hasBold());
  EXPECT_FALSE(two.hasItalic());
  EXPECT_EQ(two.PickFont(true, false), &bold);
  EXPECT_EQ(two.PickFont(false, true), &regular);
  // When no face is both bold and italic, bold is kept and italic given up.
  EXPECT_EQ(two.PickFont(true, true), &bold);
  EXPECT_EQ(two.PickFont(false, false), &regular);

  FakeFont light("G", "L", 300, 0), black("G", "K", 900, 0);
  FamilySet noRegular({&light, &black});
  // With no face of weight 400 the first in family order answers, 300 before 900.
  EXPECT_EQ(noRegular.PickFont(false, false), &light);

  FakeFont only("H", "R", 700, 110);
  FamilySet one({&only});
  EXPECT_EQ(one.PickFont(false, false), &only);
  EXPECT_EQ(one.PickFont(true, true), &only);

  FakeFont r("I", "R", 400, 0), i4("I", "I", 400, 110), i7("I", "BI", 700, 110), b7("I", "B", 700, 0);
  FamilySet italics({&i7, &b7, &r, &i4});
  // Two faces are italic; the one without bold is taken because bold was not asked for.
  EXPECT_EQ(italics.PickFont(false, true), &i4);
  EXPECT_EQ(italics.PickFont(true, true), &i7);
  EXPECT_EQ(italics.PickFont(true, false), &b7);
}

TEST(FontChoice, FindFontWithGlyphPrefersTheNearestStyle) {
  FakeFont style("S", "R", 400, 0);
  FakeFont bold("A", "B", 700, 0, "/a", 0, 10, {65});
  FakeFont italic("B", "I", 400, 110, "/b", 0, 10, {65});
  FakeFont exact("C", "R", 400, 0, "/c", 0, 10, {65});
  FakeFont none("D", "R", 400, 0, "/d", 0, 10, {});
  // Slant counts for more than weight: the upright 700 is nearer to 400/0 than the slanted 400,
  // although the italic is listed first.
  EXPECT_EQ(FindFontWithGlyph({&italic, &bold}, &style, 65), &bold);
  EXPECT_EQ(FindFontWithGlyph({&bold, &exact}, &style, 65), &exact);
  // No font has character 66, yet with a style given the nearest font is returned, so a non-null
  // answer does not prove that the glyph exists.
  EXPECT_EQ(FindFontWithGlyph({&none, &bold}, &style, 66), &none);
  EXPECT_EQ(FindFontWithGlyph({&none, &bold}, nullptr, 66), nullptr);
  // Without a style the first font that has the character is taken, and a miss gives null.
  EXPECT_EQ(FindFontWithGlyph({&none, &italic}, nullptr, 65), &italic);
  EXPECT_EQ(FindFontWithGlyph({}, &style, 65), nullptr);
}

TEST(FontNames, SubstringAndEqualityIgnoreAsciiCase) {
  const std::locale loc;
  EXPECT_EQ(find_substr_ignore_case(std::string("Times New Roman"), std::string("new"), loc), 6);
  EXPECT_EQ(find_substr_ignore_case(std::string("abc"), std::string(""), loc), 0);
  // An empty text gives -1 even for an empty search string, whereas the line above finds it at 0
  // in "abc".
  EXPECT_EQ(find_substr_ignore_case(std::string(""), std::string(""), loc), -1);
  EXPECT_EQ(find_substr_ignore_case(std::string("ab"), std::string("abc"), loc), -1);
  EXPECT_TRUE(equal_ignore_case("Regular", "REGULAR"));
  EXPECT_FALSE(equal_ignore_case("Regular", "Regular "));
  // The two letters differ in their second UTF-8 byte, 89 against A9, and bytes outside ASCII are
  // compared as they are.
  EXPECT_FALSE(equal_ignore_case("\xC3\x89", "\xC3\xA9"));  // only ASCII folds
}
