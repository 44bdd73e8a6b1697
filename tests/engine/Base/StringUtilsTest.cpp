/*
 * Checks the text helpers: conversion between UTF-8, UTF-16 and wide strings, splitting, case
 * mapping, replacing, path joining, UUIDs and C string copies. Most tests run a small table of
 * inputs that fixes the edge cases, such as empty text, empty separators and malformed encodings.
 * SplitString appends to the caller's vector, and ReplaceAll and ReplaceChar change the caller's
 * string; the other helpers return a new value.
 */
#include "Base/StringUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace {

TEST(StringUtilsTest, ConversionsRoundTripEveryPlane) {
  const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e-acute, euro, emoji
  const std::u16string utf16 = u"a\u00e9\u20ac\U0001F600";
  const std::wstring wide = L"a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
  EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
  EXPECT_EQ(Utf8ToWide(utf8), wide);
  // Four characters give four elements, since wchar_t holds a whole code point here. In UTF-16 the
  // emoji takes two units and in UTF-8 four bytes.
  EXPECT_EQ(wide.size(), 4u);
  EXPECT_EQ(WideToUtf8(wide), utf8);

  // Lengths count code units of the input, not characters: three bytes cover "a" and the two-byte
  // e-acute.
  EXPECT_EQ(Utf8ToUtf16(utf8.data(), 3), u"a\u00e9");  // exactly the given range
  EXPECT_EQ(Utf8ToWide(utf8.data(), 1), L"a");
  EXPECT_EQ(Utf16ToUtf8(utf16.data(), 2), "a\xC3\xA9");
  EXPECT_EQ(Utf16ToUtf8(u'\u20ac'), "\xE2\x82\xAC");
  EXPECT_EQ(Utf8ToUtf16("\xEF\xBB\xBFx"), u"\ufeffx");  // a byte-order mark is text, not consumed
}

TEST(StringUtilsTest, InvalidTextRaisesARangeError) {
  const char* badUtf8[] = {
      "\xE2\x82",          // cut-off sequence
      "\x80",              // stray continuation byte
      "\xC0\x80",          // overlong
      "\xED\xA0\x80",      // surrogate encoded in UTF-8
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "ab\xFF",
  };
  for (const char* bad : badUtf8) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Utf8ToWide(bad), std::range_error);
    EXPECT_THROW(Utf8ToUtf16(bad), std::range_error);
  }
  EXPECT_THROW(Utf16ToUtf8(std::u16string(1, u'\xD800')), std::range_error);
  EXPECT_THROW(Utf16ToUtf8(std::u16string(1, u'\xDC00')), std::range_error);
  EXPECT_THROW(Utf16ToUtf8(std::u16string{u'\xD800', u'a'}), std::range_error);
  // The first value past U+10FFFF, the end of Unicode.
  EXPECT_THROW(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), std::range_error);
}

// A separator at the end yields a last empty piece, so "a_b_" gives three and "::" split at "::"
// gives two empty ones. Empty text and an empty separator add nothing at all.
TEST(StringUtilsTest, SplitStringKeepsEmptyPiecesBetweenAndAtTheEnd) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"1.2.3", ".", {"1", "2", "3"}}, {"1..3", ".", {"1", "", "3"}}, {"a_b_", "_", {"a", "b", ""}},
      {"abc", "_", {"abc"}},           {"", ".", {}},                  {"a.b", "", {}},
      {"a::b", "::", {"a", "b"}},      {"::", "::", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + c.separator);
    // The entry already present shows that pieces are appended and the vector is not cleared.
    std::vector<std::string> pieces{"kept"};
    SplitString(c.text, c.separator, pieces);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(pieces, expected);
  }
}

TEST(StringUtilsTest, CaseMappingTouchesAsciiOnlyWhateverTheLocale) {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that previous points
  // to.
  std::string saved = previous != nullptr ? previous : "C";
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The bytes C3 89 are an upper-case E-acute and must stay so, even in a locale that knows its
  // lower-case form.
  EXPECT_EQ(ToLower("MiXed \xC3\x89T\xC3\x89"), "mixed \xC3\x89t\xC3\x89");
  EXPECT_EQ(ToUpper("abc-\xC3\xA9"), "ABC-\xC3\xA9");
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(StringUtilsTest, ReplaceAllNeverRescansTheInsertedText) {
  std::string path = "a/b/c";
  ReplaceAll("/", "\\", path);
  EXPECT_EQ(path, "a\\b\\c");
  std::string doubled = "aa";
  // The replacement contains the pattern, so a search that restarted inside the inserted text
  // would never end. Each original "a" gives two, four in all.
  ReplaceAll("a", "aa", doubled);
  EXPECT_EQ(doubled, "aaaa");
  std::string unchanged = "abc";
  // An empty pattern leaves the text unchanged.
  ReplaceAll("", "x", unchanged);
  EXPECT_EQ(unchanged, "abc");
  std::wstring wide = L"x-y-z";
  ReplaceAll(std::wstring(L"-"), std::wstring(L"--"), wide);
  EXPECT_EQ(wide, L"x--y--z");

  // Entries apply in key order, each on the previous result: "a" -> "b" first, then "b" -> "c".
  std::string chained = "ab";
  // std::map sorts its keys, so the order written here has no effect: "ab" turns into "bb" and
  // then "cc".
  ReplaceAll(std::map<std::string, std::string>{{"b", "c"}, {"a", "b"}}, chained);
  EXPECT_EQ(chained, "cc");

  std::string slashes = "C:\\x\\y";
  ReplaceChar('\\', '/', slashes);
  EXPECT_EQ(slashes, "C:/x/y");
  std::wstring wideSlashes = L"a\\b";
  ReplaceChar(L'\\', L'/', wideSlashes);
  EXPECT_EQ(wideSlashes, L"a/b");
}

// Slashes of both kinds become the separator throughout, not just where the parts meet, and a
// slash at the end is dropped. An empty base still gets a separator, giving "/b", while an empty
// relative part adds none.
TEST(StringUtilsTest, JoinPathNormalisesSlashesAtTheSeam) {
  struct Case {
    const char* base;
    const char* relative;
    const char* separator;
    const char* expected;
  };
  const Case cases[] = {
      {"dir/", "/file/", "/", "dir/file"}, {"C:\\x", "y", "/", "C:/x/y"}, {"", "b", "/", "/b"},
      {"a", "", "/", "a"},                 {"a", "b", "\\", "a\\b"},      {"a/b", "c/d", "::", "a::b::c::d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.relative);
    EXPECT_EQ(JoinPath(c.base, c.relative, c.separator), c.expected);
  }
}

TEST(StringUtilsTest, GenerateUUIDGivesNewUpperCaseIdentifiers) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string id = GenerateUUID();
    // ASSERT stops the test here, so the indexing below stays within the string.
    ASSERT_EQ(id.size(), 36u);
    for (size_t k = 0; k < id.size(); ++k) {
      // The hyphens of the 8-4-4-4-12 layout.
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(id[k], '-') << id;
      } else {
        EXPECT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'A' && id[k] <= 'F')) << id;
      }
    }
    EXPECT_EQ(id[14], '4') << "a random (version 4) UUID";
    seen.insert(id);
  }
  // The set drops duplicates, so 50 entries mean 50 different identifiers.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(StringUtilsTest, DuplicateCStringCopiesWithTheTerminator) {
  char* empty = DuplicateCString("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], '\0');
  // The copy belongs to the caller and is released with free; delete[] would not match.
  std::free(empty);
  char* copy = DuplicateCString("text");
  EXPECT_STREQ(copy, "text");
  std::free(copy);
}

}  // namespace
