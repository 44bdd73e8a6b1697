// Editing and reading styled text, the code-point converters and the colour texts. Fonts are
// plain ICharFont objects: the text only compares their addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "TextEngine/CharData.h"
#include "TextEngine/FontManager.h"
#include "TextEngine/ICharFont.h"

using namespace brevanto;

namespace {

// Two objects, so that a font taken from the wrong character shows up as a different address.
ICharFont editFontA;
ICharFont editFontB;

// "abcde": a is red and bold in font A at size 300 with an outline of 7; b is italic, c
// underlined, d and e plain; b to e in font B.
std::vector<CharData> EditSample() {
  std::vector<CharData> text = CharDataFromText(U"abcde", &editFontB, 250, 0xFF00FF00u, false, 5);
  text[0].font = &editFontA;
  text[0].size = 300;
  text[0].color = 0xFFFF0000u;
  text[0].outline = true;
  text[0].outlineSize = 7;
  text[0].bold = true;
  text[1].italic = true;
  text[2].underline = true;
  return text;
}

std::string Utf8Of(const std::vector<CharData>& text) { return CharDataToUtf8(text); }

// The style fields of a character apart from the switches that appending drops.
void ExpectAppendedStyle(const CharData& added, const CharData& from) {
  EXPECT_EQ(added.font, from.font);
  EXPECT_EQ(added.size, from.size);
  EXPECT_EQ(added.color, from.color);
  EXPECT_EQ(added.outline, from.outline);
  EXPECT_EQ(added.outlineSize, from.outlineSize);
  EXPECT_FALSE(added.bold);
  EXPECT_FALSE(added.italic);
  EXPECT_FALSE(added.underline);
}

}  // namespace

TEST(CharDataEdit, FromTextGivesEveryCodePointTheSameStyle) {
  // The second character lies above U+FFFF and must stay one element; counted in UTF-16 units the
  // text would have three.
  const std::vector<CharData> text = CharDataFromText(U"x\U0001F600", &editFontA, 321, 0x11223344u, true, 9);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0].codepoint, U'x');
  EXPECT_EQ(text[1].codepoint, 0x1F600u);
  for (const CharData& c : text) {
    EXPECT_EQ(c.font, &editFontA);
    EXPECT_EQ(c.size, 321u);
    EXPECT_EQ(c.color, 0x11223344u);
    EXPECT_TRUE(c.outline);
    EXPECT_EQ(c.outlineSize, 9u);
    EXPECT_FALSE(c.bold || c.italic || c.underline);
  }
  EXPECT_TRUE(CharDataFromText(U"", &editFontA, 1, 2, false, 3).empty());
}

TEST(CharDataEdit, AppendTakesTheLastStyleWithoutSwitches) {
  std::vector<CharData> text = EditSample();
  // The last character of the sample is plain, so its switches are turned on here; otherwise their
  // absence from the appended text would prove nothing. The outline is style rather than a switch
  // and is carried over.
  text[4].bold = true;
  text[4].italic = true;
  text[4].underline = true;
  text[4].outline = true;
  text[4].outlineSize = 11;
  // A copy and not a reference, because appending may move the vector's storage. It also lets the
  // end of the test check that the old last character was not changed.
  const CharData last = text[4];
  CharDataAppendText(text, U"");
  EXPECT_EQ(text.size(), 5u);
  CharDataAppendText(text, U"fg");
  ASSERT_EQ(Utf8Of(text), "abcdefg");
  ExpectAppendedStyle(text[5], last);
  ExpectAppendedStyle(text[6], last);
  EXPECT_EQ(text[4], last);
}

TEST(CharDataEdit, InsertCopiesTheWholeStyleBeforeThePosition) {
  std::vector<CharData> text = EditSample();
  const std::vector<CharData> before = text;
  CharDataInsertText(text, U"", 2);
  EXPECT_EQ(text, before);

  // In the middle: the character before the point, switches included.
  CharDataInsertText(text, U"XY", 2);
  ASSERT_EQ(Utf8Of(text), "abXYcde");
  // Both new characters equal the italic b before the insertion point in everything but their code
  // point. This is where inserting differs from appending and replacing, which drop bold, italic
  // and underline.
  for (int i : {2, 3}) {
    CharData expected = before[1];
    expected.codepoint = text[i].codepoint;
    EXPECT_EQ(text[i], expected);
  }
  EXPECT_EQ(text[4], before[2]);

  // Before the start: at the front, in the first character's style.
  text = before;
  CharDataInsertText(text, U"Z", -3);
  ASSERT_EQ(Utf8Of(text), "Zabcde");
  CharData front = before[0];
  front.codepoint = U'Z';
  EXPECT_EQ(text[0], front);

  // At the end: an append, which drops the switches.
  text = before;
  text[4].bold = true;
  // Position 5 is the end of five characters, so the bold just given to the last one is not passed
  // on.
  CharDataInsertText(text, U"!", 5);
  ASSERT_EQ(Utf8Of(text), "abcde!");
  ExpectAppendedStyle(text[5], text[4]);
}

TEST(CharDataEdit, ReplaceMatchesEraseInsertAndAppendAtItsEdges) {
  const std::vector<CharData> sample = EditSample();
  // The range is start up to start + count, cut to the text. With -2 and 3 it covers -2, -1 and 0,
  // so just the a goes. At or past the end there is nothing to remove and the new text is
  // appended, whatever the count.
  struct Case {
    const char* name;
    std::u32string text;
    int32_t start, count;
    const char* expected;
  } cases[] = {
      {"empty text erases", U"", 1, 2, "ade"},
      {"count 0 inserts", U"XY", 2, 0, "abXYcde"},
      {"start at the end appends", U"XY", 5, 3, "abcdeXY"},
      {"start past the end appends", U"XY", 40, 3, "abcdeXY"},
      {"middle", U"XY", 1, 2, "aXYde"},
      {"from the start", U"XY", 0, 2, "XYcde"},
      {"range running off the end", U"XY", 3, 100, "abcXY"},
      {"count overflowing int32", U"XY", 3, std::numeric_limits<int32_t>::max(), "abcXY"},
      {"range beginning before the text", U"XY", -2, 3, "XYbcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CharData> text = sample;
    // Each case starts from a fresh copy of the sample, so the expected strings do not depend on
    // the order of the table.
    CharDataReplaceText(text, c.text, c.start, c.count);
    EXPECT_EQ(Utf8Of(text), c.expected);
  }

  // The edge cases equal the operations they stand for, styles included.
  std::vector<CharData> replaced = sample, other = sample;
  CharDataReplaceText(replaced, U"", 1, 2);
  CharDataEraseRange(other, 1, 2);
  EXPECT_EQ(replaced, other);
  replaced = other = sample;
  // A count of zero goes the way of an insert, so the new text keeps the switches of the character
  // before it, unlike a replacement that removes something.
  CharDataReplaceText(replaced, U"XY", 2, 0);
  CharDataInsertText(other, U"XY", 2);
  EXPECT_EQ(replaced, other);

  // New text in the middle takes the character before it, without switches; the tail keeps its
  // own styles.
  replaced = sample;
  CharDataReplaceText(replaced, U"XY", 1, 2);
  // The a before the range is bold, so the check for a cleared switch has something to catch. It
  // also has its own font, size and colour, so a style taken from the removed b would fail.
  ExpectAppendedStyle(replaced[1], sample[0]);
  ExpectAppendedStyle(replaced[2], sample[0]);
  // Two characters went and two came, so d is still at index 3.
  EXPECT_EQ(replaced[3], sample[3]);
  // From the start it takes the first character's style, again without switches.
  replaced = sample;
  CharDataReplaceText(replaced, U"XY", 0, 2);
  // With nothing in front of the range, the style comes from the a that is itself being replaced,
  // so it has to be read before the erase.
  ExpectAppendedStyle(replaced[0], sample[0]);
  EXPECT_EQ(replaced[2], sample[2]);
}

TEST(CharDataEdit, EraseClipsItsRangeToTheText) {
  // A negative start uses up part of the count and does not move the range: -1 with 3 covers -1, 0
  // and 1 and leaves "cde", while -5 with 2 ends before the text begins. The smallest start with
  // the largest count sums to -1, so it removes nothing, and a zero or negative count does the
  // same.
  struct Case {
    int32_t start, count;
    const char* expected;
  } cases[] = {
      {-5, 2, "abcde"},
      {-1, 3, "cde"},
      {1, 2, "ade"},
      {3, 100, "abc"},
      {2, std::numeric_limits<int32_t>::max(), "ab"},
      {5, 1, "abcde"},
      {1, 0, "abcde"},
      {1, -4, "abcde"},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "abcde"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
    std::vector<CharData> text = EditSample();
    CharDataEraseRange(text, c.start, c.count);
    EXPECT_EQ(Utf8Of(text), c.expected);
  }
  std::vector<CharData> empty;
  CharDataEraseRange(empty, 0, 3);
  EXPECT_TRUE(empty.empty());
}

TEST(CharDataEdit, RangeSettersChangeOnlyTheRangeInsideTheText) {
  std::vector<CharData> text = CharDataFromText(U"abcde", &editFontA, 200, 0xFFFFFFFFu, false, 5);
  // A count of 100 from position 2 reaches c, d and e and stops there.
  CharDataSetBold(text, true, 2, 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(text[i].bold, i >= 2) << i;

  // A negative start is clipped; a count past int32 does not wrap.
  CharDataSetSize(text, 77, -2, 3);
  // 3 plus the largest int32 does not fit in an int32. A wrapped end would be negative and leave
  // the colours of d and e unchanged.
  CharDataSetColor(text, 0x01020304u, 3, std::numeric_limits<int32_t>::max());
  CharDataSetFont(text, &editFontB, 1, 1);
  CharDataSetOutlineSize(text, 12, 4, 1);
  CharDataSetOutline(text, true, 0, 2);
  CharDataSetItalic(text, true, 2, 2);
  // Lies wholly past the end and must neither change a character nor fail.
  CharDataSetUnderline(text, true, 9, 2);
  // The setters above used different ranges, so going through the fields character by character
  // also shows that no setter touched a neighbour or another field.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(text[i].size, i == 0 ? 77u : 200u);
    EXPECT_EQ(text[i].color, i >= 3 ? 0x01020304u : 0xFFFFFFFFu);
    EXPECT_EQ(text[i].font, i == 1 ? &editFontB : &editFontA);
    EXPECT_EQ(text[i].outlineSize, i == 4 ? 12u : 5u);
    EXPECT_EQ(text[i].outline, i < 2);
    EXPECT_EQ(text[i].italic, i == 2 || i == 3);
    EXPECT_FALSE(text[i].underline);
    EXPECT_EQ(text[i].codepoint, static_cast<uint32_t>(U'a' + i));
  }

  int calls = 0;
  // An empty range and one that starts at the end must not reach the callback. The third call then
  // starts counting at 0 and writes the digits 0, 1 and 2 over b, c and d, which also shows that
  // the range is visited from left to right.
  CharDataApplyRange(text, 1, 0, [&calls](CharData&) { ++calls; });
  CharDataApplyRange(text, 5, 1, [&calls](CharData&) { ++calls; });
  CharDataApplyRange(text, 1, 3, [&calls](CharData& c) { c.codepoint = U'0' + calls++; });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Utf8Of(text), "a012e");
}

TEST(CharDataEdit, WholeTextSettersChangeEveryCharacter) {
  std::vector<CharData> text = EditSample();
  CharDataSetAllFont(text, &editFontA);
  CharDataSetAllSize(text, 42);
  CharDataSetAllColor(text, 0x80808080u);
  CharDataSetAllOutlineSize(text, 3);
  CharDataSetAllOutline(text, true);
  CharDataSetAllBold(text, false);
  CharDataSetAllItalic(text, true);
  CharDataSetAllUnderline(text, true);
  // Built from a default character, so comparing whole objects also catches a field that a setter
  // changed by mistake. Bold stays at its default: the sample's a was bold, and clearing it is
  // part of the check.
  CharData expected;
  expected.font = &editFontA;
  expected.size = 42;
  expected.color = 0x80808080u;
  expected.outlineSize = 3;
  expected.outline = true;
  expected.italic = true;
  expected.underline = true;
  for (size_t i = 0; i < text.size(); ++i) {
    expected.codepoint = U'a' + static_cast<char32_t>(i);
    EXPECT_EQ(text[i], expected) << i;
  }
}

TEST(CharDataEdit, QueriesAnswerOutsidePositionsWithTheNearestEnd) {
  std::vector<CharData> text = EditSample();
  // Takes the font away from the last character, to tell a character without a font apart from a
  // text without characters.
  text[4].font = nullptr;
  // Positions below the start give the first character and those past the end the last. The result
  // points into the vector, so it is good only until the text is changed in size.
  EXPECT_EQ(CharDataAt(text, -1), &text[0]);
  EXPECT_EQ(CharDataAt(text, 0), &text[0]);
  EXPECT_EQ(CharDataAt(text, 3), &text[3]);
  EXPECT_EQ(CharDataAt(text, 5), &text[4]);
  EXPECT_EQ(CharDataAt(text, std::numeric_limits<int32_t>::max()), &text[4]);
  // An empty text has no nearest end, so null comes back and a caller has to check for it.
  EXPECT_EQ(CharDataAt({}, 0), nullptr);

  EXPECT_EQ(CharDataGetFont(text, -1), &editFontA);
  EXPECT_EQ(CharDataGetFont(text, 99), nullptr);  // the character has no font: no stand-in
  EXPECT_EQ(CharDataGetSize(text, -1), 300u);
  EXPECT_EQ(CharDataGetColor(text, 0), 0xFFFF0000u);
  EXPECT_EQ(CharDataGetOutlineSize(text, 0), 7u);
  EXPECT_TRUE(CharDataGetOutline(text, 0));
  // Position -7 falls back to the a, the one bold character of the sample.
  EXPECT_TRUE(CharDataGetBold(text, -7));
  EXPECT_TRUE(CharDataGetItalic(text, 1));
  EXPECT_TRUE(CharDataGetUnderline(text, 2));
  EXPECT_FALSE(CharDataGetUnderline(text, 3));

  // The style for an insert is the character before the point.
  EXPECT_EQ(CharDataStyleForInsert(text, -4), text[0]);
  // Nothing stands before position 0, so the first character serves for it as well as for negative
  // positions. Position 2 takes index 1, and 50 takes the last.
  EXPECT_EQ(CharDataStyleForInsert(text, 0), text[0]);
  EXPECT_EQ(CharDataStyleForInsert(text, 2), text[1]);
  EXPECT_EQ(CharDataStyleForInsert(text, 5), text[4]);
  EXPECT_EQ(CharDataStyleForInsert(text, 50), text[4]);
}

TEST(CharDataEdit, EmptyTextQueriesGiveTheDefaults) {
  const std::vector<CharData> empty;
  // The manager's default font is the answer for an empty text only; a character whose font is
  // null reports null, as the test above shows.
  EXPECT_EQ(CharDataGetFont(empty, 0), FontManager::Instance().DefaultFont());
  EXPECT_EQ(CharDataGetSize(empty, 0), DefaultCharSize);
  EXPECT_EQ(CharDataGetColor(empty, 0), 0xFFFFFFFFu);
  EXPECT_EQ(CharDataGetOutlineSize(empty, 0), 5u);
  EXPECT_FALSE(CharDataGetOutline(empty, 0));
  EXPECT_FALSE(CharDataGetBold(empty, 0));
  EXPECT_FALSE(CharDataGetItalic(empty, 0));
  EXPECT_FALSE(CharDataGetUnderline(empty, 0));
}

TEST(CharDataEdit, CodePointsAndStrictUtf8) {
  // The four characters take one, two, three and four bytes in UTF-8, so the ten bytes below cover
  // the four encoded lengths.
  const std::u32string points = U"a\u00E9\u4E2D\U0001F600";
  const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
  const std::vector<CharData> text = CharDataFromText(points, nullptr, 200, 0xFFFFFFFFu, false, 5);
  EXPECT_EQ(CharDataCodepoints(text), points);
  EXPECT_EQ(CharDataToUtf8(text), utf8);
  EXPECT_EQ(Utf8ToUtf32(utf8), points);
  EXPECT_EQ(Utf32ToUtf8(points), utf8);
  EXPECT_EQ(Utf8ToUtf32("\xEF\xBB\xBFx"), U"\uFEFFx");  // a byte-order mark is an ordinary character
  EXPECT_EQ(Utf8ToUtf32(""), U"");

  const char* malformed[] = {
      "\xFF",              // never a UTF-8 byte
      "a\x80",             // continuation without a lead
      "\xC3",              // cut off
      "\xE4\xB8",          // cut off
      "\xC0\x80",          // overlong
      "\xED\xA0\x80",      // an encoded surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
  };
  // The bytes are printed in escaped form because they are not valid text for a test log.
  for (const char* bytes : malformed) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    EXPECT_THROW(Utf8ToUtf32(bytes), std::range_error);
  }
  // The two ends of the surrogate range, the first value past U+10FFFF and the largest one that
  // fits. None has a UTF-8 form, so the converters throw and do not put in a replacement
  // character.
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(static_cast<uint32_t>(c));
    EXPECT_THROW(Utf32ToUtf8(std::u32string(1, c)), std::range_error);
    EXPECT_THROW(CharDataToUtf8(CharDataFromText(std::u32string(1, c), nullptr, 200, 0, false, 5)), std::range_error);
  }
}

TEST(CharDataColor, TextFormsInBothOrders) {
  EXPECT_EQ(PackARGB(0x12, 0x34, 0x56, 0x78), 0x12345678u);
  EXPECT_EQ(ColorToMarkup(0xFF000000u), "#FF000000");
  EXPECT_EQ(ColorToMarkup(0x0A0B0C0Du), "#0A0B0C0D");
  // Markup order starts with alpha and this form ends with it, so the 80 moves from the front to
  // the back.
  EXPECT_EQ(ColorToHexRGBA(0x80112233u), "#11223380");

  // Both readers take pairs of digits from left to right and leave FF where a pair is missing or
  // unreadable. "#112233" thus fills alpha, red and green in markup order and lacks blue, while in
  // the other order it lacks alpha and is opaque. Reading stops at the first bad pair: after "zz"
  // the valid 33 and 44 are not used. Without a leading # the result is white.
  struct Case {
    const char* text;
    uint32_t markup;  // read as alpha, red, green, blue
    uint32_t rgba;    // read as red, green, blue, alpha
  } cases[] = {
      {nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"", 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"11223344", 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"#11223344", 0x11223344u, 0x44112233u},
      {"#aabbccdd", 0xAABBCCDDu, 0xDDAABBCCu},
      {"#112233", 0x112233FFu, 0xFF112233u},
      {"#11zz3344", 0x11FFFFFFu, 0xFF11FFFFu},
      {"# 11 22 33 44", 0x11223344u, 0x44112233u},
      {"#10-1", 0x10FFFFFFu, 0xFF10FFFFu},  // a signed field stays within its byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(ParseColorHex(c.text), c.markup);
    EXPECT_EQ(ParseColorHexRGBA(c.text), c.rgba);
    // A std::string cannot be made from a null pointer, so the string overloads are left out for
    // that case.
    if (c.text != nullptr) {
      EXPECT_EQ(ParseColorHex(std::string(c.text)), c.markup);
      EXPECT_EQ(ParseColorHexRGBA(std::string(c.text)), c.rgba);
    }
  }
  // Writing and reading back must use the same order. 0x80112233 has four different bytes, so a
  // swapped pair would show, and 0 checks that an alpha of zero is kept and not turned into FF.
  for (uint32_t colour : {0u, 0xFFFFFFFFu, 0x80112233u, 0x00FF00FFu}) {
    EXPECT_EQ(ParseColorHex(ColorToMarkup(colour)), colour);
    EXPECT_EQ(ParseColorHexRGBA(ColorToHexRGBA(colour)), colour);
  }
}
