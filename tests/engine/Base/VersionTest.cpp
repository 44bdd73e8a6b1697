/*
 * Checks how Version is built from text or integers, printed and compared. It has up to four
 * components, and -1 marks an absent one. An absent component ends the printed text and matches
 * any value in a comparison. Input that is refused throws a VersionException whose message repeats
 * that input.
 */
#include "Base/Version.h"

#include <gtest/gtest.h>

#include <array>

#include "Base/BVException.h"

namespace {

std::array<int, 4> Parts(const Version& v) { return {v.Major(), v.Minor(), v.Patch(), v.Build()}; }

TEST(VersionTest, ParsesUpToFourNumbersByTheStoiRules) {
  struct Case {
    const char* text;
    std::array<int, 4> parts;
  };
  // As in std::stoi, leading spaces are skipped and reading stops at the first non-digit, so
  // "1.2b" gives 1 and 2. "0.0" is accepted as text, whereas the integer form refuses it.
  const Case cases[] = {
      {"1.2.3.4", {1, 2, 3, 4}}, {"7", {7, -1, -1, -1}},   {"1.2b", {1, 2, -1, -1}},
      {" 3.1", {3, 1, -1, -1}},  {"-1.5", {-1, 5, -1, -1}}, {"0.0", {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parts(Version(std::string(c.text))), c.parts);
  }
  // The major component is -1, which counts as absent, so printing stops before it starts.
  EXPECT_EQ(Version(std::string("-1.5")).ToString(4), "");
}

TEST(VersionTest, RejectsTextThatIsNotAVersion) {
  // These fail on an empty text or component, a fifth number, a leading letter, or a number too
  // large for int.
  const char* bad[] = {"", "1.2.3.4.5", "1..2", "1.", "v1", ".1", "99999999999.1"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      Version v{std::string(text)};
      FAIL() << "accepted " << v.ToString(4);
    } catch (const VersionException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("pares version ") + text);
      EXPECT_EQ(e.Function(), "Version");
      EXPECT_EQ(e.File(), "VersionOperations");
    }
  }
}

TEST(VersionTest, NumericFormsNeedNonNegativeComponentsAndOneAboveZero) {
  // Returns the exception's message, or "accepted" if nothing was thrown, so both outcomes compare
  // as text.
  auto message = [](auto make) -> std::string {
    try {
      make();
    } catch (const VersionException& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(message([] { Version(0); }), "Set version 0");
  EXPECT_EQ(message([] { Version(0, 0); }), "Set version 0.0");
  EXPECT_EQ(message([] { Version(1, -1); }), "Set version 1.-1");
  EXPECT_EQ(message([] { Version(0, 0, 0); }), "Set version 0.0.0");
  EXPECT_EQ(message([] { Version(1, 2, 3, -4); }), "Set version 1.2.3.-4");
  // A leading zero is fine as long as a later component is above zero.
  EXPECT_EQ(message([] { Version(0, 1); }), "accepted");
  EXPECT_EQ(message([] { Version(0, 0, 0, 1); }), "accepted");
}

TEST(VersionTest, ToStringStopsAtTheCountOrTheFirstAbsentComponent) {
  Version full(1, 2, 3, 4);
  EXPECT_EQ(full.ToString(2), "1.2");
  EXPECT_EQ(full.ToString(9), "1.2.3.4");
  EXPECT_EQ(full.ToString(1), "1");
  EXPECT_EQ(full.ToString(0), "");
  EXPECT_EQ(Version(1, 2).ToString(4), "1.2");
  EXPECT_EQ(Version(1, 2, 3).ToString(4), "1.2.3");
}

TEST(VersionTest, AnAbsentComponentMatchesAnything) {
  const Version v12(1, 2);
  // Equality is not transitive: 1.2 equals both 1.2.3 and 1.2.7, which differ from each other.
  EXPECT_TRUE(v12 == Version(1, 2, 3));
  EXPECT_TRUE(Version(1, 2, 7) == v12);
  EXPECT_FALSE(v12 > Version(1, 2, 3));
  EXPECT_FALSE(v12 < Version(1, 2, 3));
  EXPECT_TRUE(v12 <= Version(1, 2, 3));
  EXPECT_TRUE(v12 >= Version(1, 2, 3));
  EXPECT_TRUE(Version(1, 3) > Version(1, 2, 9));
  EXPECT_TRUE(Version(1, 2, 9) < Version(1, 3));
  EXPECT_TRUE(Version(2) > Version(1, 9));
  EXPECT_TRUE(Version(2) == Version(2, 5));
  EXPECT_FALSE(Version(1, 2, 3, 4) == Version(1, 2, 3, 5));
  EXPECT_TRUE(Version(1, 2, 3, 4) < Version(1, 2, 3, 5));
  EXPECT_FALSE(Version(1, 2, 3, 4) > Version(1, 2, 3, 4));
  // Components compare as numbers, so 10 is above 9, unlike in a text comparison.
  EXPECT_TRUE(Version(std::string("1.10")) > Version(std::string("1.9")));
}

}  // namespace
