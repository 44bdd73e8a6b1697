/*
 * Checks the name ordering used for file lists, in its case-sensitive and case-folded forms, then
 * the adaptors for std::sort and qsort, and the folding of backslashes in paths.
 */
#include "ResourceTree/NaturalCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

TEST(NaturalCompare, OrdersNamesAsAFileListDoes) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
    int expectedNoCase;
  };
  // For b9.MP4 against B10.mp4 the plain order stops at the first letter, as b ranks above B, and
  // gives 1. Folded, the letters tie and 9 is below 10, giving -1. Byte 0x80 ranks below even the
  // end of a string, so "a" comes after "a\x80".
  const Case cases[] = {
      {"b9.mp4", "b10.mp4", -1, -1},
      {"b10.mp4", "b9.mp4", 1, 1},
      {"x01", "x1", -1, -1},
      {"007", "7", -1, -1},
      {"1.5", "1.10", -1, -1},
      {"a 1", "a1", 0, 0},
      {" \t a", "a", 0, 0},
      {"Abc", "abc", -1, 0},
      {"b9.MP4", "B10.mp4", 1, -1},
      {"\x80z", "a", -1, -1},
      {"a", "a\x80", 1, 1},
      {"", "", 0, 0},
      {"", "a", -1, -1},
      {"clip2", "clip2", 0, 0},
      {"v2 final", "v2 draft", 1, 1},
      {"12", "012", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(NaturalCompare(c.a, c.b), c.expected);
    EXPECT_EQ(NaturalCompareNoCase(c.a, c.b), c.expectedNoCase);
  }
}

TEST(NaturalCompare, AdaptorsSortByTheCaseFoldedOrder) {
  std::vector<std::string> names{"Clip10", "clip9", "CLIP1"};
  std::sort(names.begin(), names.end(), NaturalLessNoCase());
  EXPECT_EQ(names, (std::vector<std::string>{"CLIP1", "clip9", "Clip10"}));

  const char* texts[] = {"b10", "B2", "a"};
  // qsort passes the address of each element, here a pointer to a pointer, hence the indirect
  // comparator.
  std::qsort(texts, 3, sizeof(texts[0]), NaturalCompareNoCaseIndirect);
  EXPECT_STREQ(texts[0], "a");
  EXPECT_STREQ(texts[1], "B2");
  EXPECT_STREQ(texts[2], "b10");
}

TEST(FixBackslashes, FoldsRunsOfBackslashesIntoOneSlash) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"C:\\\\clips\\a.mp4", "C:/clips/a.mp4"},
      {"dir\\", "dir"},
      {"dir\\\\\\", "dir"},
      {"\\\\server", "/server"},
      {"/plain/path", "/plain/path"},
      {"", ""},
      {"a\\b/c\\\\d", "a/b/c/d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string text = c.in;
    FixBackslashes(text);
    EXPECT_EQ(text, c.out);
  }
}
