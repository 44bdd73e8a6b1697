/*
 * Checks the JSON writers and readers of five value types. The tests write a value into a target,
 * compare its compact text and read it back. The readers fill an object that already holds a
 * value, and nothing is returned to tell success from failure. A text of the wrong shape must
 * therefore leave that object exactly as it was, which is why the objects start with values the
 * text does not contain.
 */
#include "Base/ValueJson.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace {

std::string ToText(const rapidjson::Value& value) {
  return CompactJsonText(value);
}

// A parse error is recorded with the text but does not stop the test, so the reader still runs on
// the returned document. That document owns its memory and, as a temporary argument, lives until
// the reader has returned.
rapidjson::Document Parse(const char* text) {
  rapidjson::Document document;
  document.Parse(text);
  EXPECT_FALSE(document.HasParseError()) << text;
  return document;
}

TEST(ValueJsonTest, ValueKeyIsANumberWithAFraction) {
  rapidjson::Value target;
  EXPECT_EQ(ToText(WriteValueKeyJson(target, ValueKey(25.0))), "25.0");
  ValueKey key(1.0);
  ReadValueKeyJson(Parse("0.125"), key);
  EXPECT_EQ(key.Value(), 0.125);
  ReadValueKeyJson(Parse("7"), key);  // an integer is not a double
  EXPECT_EQ(key.Value(), 0.125);
}

TEST(ValueJsonTest, PairFRoundTripsAndRejectsIntegers) {
  rapidjson::Document document;
  rapidjson::Value target;
  EXPECT_EQ(ToText(WritePairFJson(target, PairF(1920, 1080), document)), "{\"x\":1920.0,\"y\":1080.0}");
  PairF read;
  ReadPairFJson(Parse(ToText(target).c_str()), read);
  EXPECT_TRUE(read == PairF(1920, 1080));

  // In turn: integers, a missing y, a string for y, an array. Where x is valid, storing it before
  // checking y would leave 1.5 in place of 3.
  const char* rejected[] = {"{\"x\":1920,\"y\":1080}", "{\"x\":1.5}", "{\"x\":1.5,\"y\":\"2.5\"}", "[1.5,2.5]"};
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    PairF kept(3, 4);
    ReadPairFJson(Parse(text), kept);
    EXPECT_TRUE(kept == PairF(3, 4));
  }
}

TEST(ValueJsonTest, RationalReadsBackInBothWrittenForms) {
  struct Case {
    Rational value;
    const char* text;
    int numerator;
    int denominator;
    // True when the value was written as a single double. Its fraction may then be approximate:
    // 39/125 is 0.312, while the text keeps 0.3127.
    bool exact;
  } cases[] = {
      {Rational(30000, 1001), "[30000,1001]", 30000, 1001, false},
      {Rational(25.0), "25.0", 25, 1, true},
      {Rational(0.3127), "0.3127", 39, 125, true},
      {Rational(0, 0), "[0,0]", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rapidjson::Document document;
    rapidjson::Value target;
    EXPECT_EQ(ToText(WriteRationalJson(target, c.value, document)), c.text);
    // 7/3 matches no case, so a read that did nothing would show.
    Rational read(7, 3);
    ReadRationalJson(Parse(c.text), read);
    EXPECT_EQ(read.Numerator(), c.numerator);
    EXPECT_EQ(read.Denominator(), c.denominator);
    EXPECT_EQ(read.HasValueKey(), c.exact);
    // EXPECT_EQ fails on NaN, so 0/0 has to convert to an ordinary number too.
    EXPECT_EQ(read.ToValueKey().Value(), c.value.ToValueKey().Value());
  }
}

TEST(ValueJsonTest, RationalRejectsOtherShapes) {
  // Too many elements, a fractional numerator, too few elements, a bare integer, 2^32, which does
  // not fit a 32-bit int, and a string.
  const char* rejected[] = {"[30000,1001,1]", "[30000.5,1001]", "[30000]", "25", "[4294967296,1]", "\"25.0\""};
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    Rational kept(0.5);
    ReadRationalJson(Parse(text), kept);
    EXPECT_EQ(kept.Numerator(), 1);
    EXPECT_EQ(kept.Denominator(), 2);
    EXPECT_TRUE(kept.HasValueKey());
  }
}

TEST(ValueJsonTest, LocalDateTimeNeedsAllSixIntegers) {
  rapidjson::Document document;
  rapidjson::Value target;
  LocalDateTime written{2024, 2, 29, 23, 59, 58};
  EXPECT_EQ(ToText(WriteLocalDateTimeJson(target, written, document)),
            "{\"y\":2024,\"m\":2,\"d\":29,\"h\":23,\"min\":59,\"s\":58}");
  LocalDateTime read{};
  ReadLocalDateTimeJson(Parse(ToText(target).c_str()), read);
  EXPECT_EQ(read.year, 2024);
  EXPECT_EQ(read.minute, 59);
  EXPECT_EQ(read.second, 58);

  const char* rejected[] = {"{\"y\":2024,\"m\":2,\"d\":29,\"h\":23,\"s\":58}",
                            "{\"y\":2024,\"m\":2,\"d\":29,\"h\":23,\"min\":59.0,\"s\":58}"};
  for (const char* text : rejected) {
    SCOPED_TRACE(text);
    // The year precedes the faulty minute and the second follows it, so checking both shows a
    // partial store on either side.
    LocalDateTime kept{1, 1, 1, 1, 1, 1};
    ReadLocalDateTimeJson(Parse(text), kept);
    EXPECT_EQ(kept.year, 1);
    EXPECT_EQ(kept.second, 1);
  }
}

}  // namespace

namespace {

TEST(ValueJsonTest, ColorRGBARoundTripsAndNeedsFourDoubles) {
  rapidjson::Document document;
  rapidjson::Value target;
  // These channels are exact in binary, so the text stays short and the comparison after reading
  // can be exact.
  ColorRGBA colour{0.25f, 0.5f, 1.0f, 0.75f};
  EXPECT_EQ(ToText(WriteColorRGBAJson(target, colour, document)), R"({"r":0.25,"g":0.5,"b":1.0,"a":0.75})");
  ColorRGBA back;
  ReadColorRGBAJson(target, back);
  EXPECT_EQ(back, colour);
  // Alpha is missing, an integer, or 1e300, which is beyond the range of float; the last text is
  // an array.
  for (const char* bad : {R"({"r":0.1,"g":0.2,"b":0.3})", R"({"r":0.1,"g":0.2,"b":0.3,"a":1})",
                          R"({"r":0.1,"g":0.2,"b":0.3,"a":1e300})", "[0.1,0.2,0.3,0.4]"}) {
    SCOPED_TRACE(bad);
    ColorRGBA kept{1, 2, 3, 4};
    ReadColorRGBAJson(Parse(bad), kept);
    EXPECT_EQ(kept, (ColorRGBA{1, 2, 3, 4}));
  }
}

}  // namespace
