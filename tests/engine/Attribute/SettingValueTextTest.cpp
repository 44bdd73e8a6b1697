// Text forms of setting values.

#include "Attribute/SettingValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

#include "SettingTestUtil.h"
#include "plugin_base/SettingValueType.h"

namespace {

TEST(SettingValueTextTest, BoolReadsTrueYesOrALeadingOne) {
  struct Case {
    const char* text;
    bool value;
    bool ok;
  };
  const Case cases[] = {{"TRUE", true, true}, {"Yes", true, true}, {"1abc", true, true}, {"false", false, true},
                        {"no", false, true},  {"0", false, true},  {"truex", false, true}, {"", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    bool value = !c.value;
    EXPECT_EQ(FromString(value, c.text), c.ok);
    EXPECT_EQ(value, c.value);
  }
  EXPECT_EQ(ToString(true), "true");
}

TEST(SettingValueTextTest, ColourWithoutAlphaReadsAlphaNotInUse) {
  EXPECT_EQ(ToString(ColorValue(255, 128, 0, 64, true)), "255,128,0,64");
  EXPECT_EQ(ToString(ColorValue(255, 128, 0, 64, false)), "255,128,0");
  ColorValue colour;
  EXPECT_TRUE(FromString(colour, "10,20,30"));
  EXPECT_TRUE(colour == ColorValue(10, 20, 30, 0, false));
  EXPECT_TRUE(FromString(colour, "1,2,3,4"));
  EXPECT_TRUE(colour == ColorValue(1, 2, 3, 4, true));
  EXPECT_FALSE(FromString(colour, "1,2"));
  EXPECT_TRUE(colour == ColorValue(1, 2, 0, 0, false));
  EXPECT_TRUE(FromString(colour, "300,0,0"));
  EXPECT_EQ(colour.r, 44);
}

TEST(SettingValueTextTest, EveryWrittenTextReadsBackToTheSameValue) {
  auto roundTrip = [](const auto& value) {
    std::decay_t<decltype(value)> back{};
    EXPECT_TRUE(FromString(back, ToString(value))) << ToString(value);
    return back == value;
  };
  EXPECT_TRUE(roundTrip(-123));
  EXPECT_TRUE(roundTrip(std::numeric_limits<long long>::min()));
  EXPECT_TRUE(roundTrip(static_cast<unsigned char>(200)));
  EXPECT_TRUE(roundTrip(4000000000u));
  EXPECT_TRUE(roundTrip(std::numeric_limits<unsigned long long>::max()));
  EXPECT_TRUE(roundTrip(2.5f));
  EXPECT_TRUE(roundTrip(-0.125));
  EXPECT_TRUE(roundTrip(std::string("a,b x")));
  EXPECT_TRUE(roundTrip(PairF(0.5, 0.25)));
  EXPECT_TRUE(roundTrip(PixPos(0.25f, 0.75f)));
  EXPECT_TRUE(roundTrip(PixSize(1.0f, 2.0f, false)));
  EXPECT_TRUE(roundTrip(PixRect(1.0f, 2.0f, 3.0f, 4.0f)));
  EXPECT_TRUE(roundTrip(Range(-1.5, 2.0)));
  EXPECT_TRUE(roundTrip(HHMMSS(1, 2, 3)));
  EXPECT_TRUE(roundTrip(Scale(2.0f, 0.5f)));
  EXPECT_TRUE(roundTrip(Angle(-30.0f)));
  EXPECT_TRUE(roundTrip(Offset(2.0f, -90.0f)));
  EXPECT_TRUE(roundTrip(ColorValue(1, 2, 3, 4, true)));
  EXPECT_TRUE(roundTrip(ColorValue(1, 2, 3, 0, false)));  // the text form has no alpha when it is not in use
}

TEST(SettingValueTextTest, CompositeFormsUseCommasAndXs) {
  EXPECT_EQ(ToString(PixSize(1.0f, 2.0f, true)), "1.000000x2.000000x1");
  EXPECT_EQ(ToString(PixRect(1.0f, 2.0f, 3.0f, 4.0f)), "1.000000x2.000000,3.000000x4.000000");
  EXPECT_EQ(ToString(PairF(0.5, 0.25)), "0.500000,0.250000");
  EXPECT_EQ(ToString(HHMMSS(1, 2, 3)), "1,2,3");
  EXPECT_EQ(ToString(Offset(1.0f, 45.0f)), "1.000000x45.000000");
  EXPECT_EQ(ToString(1e20), "100000000000000000000.000000");
  PixSize size;
  EXPECT_TRUE(FromString(size, "1x2"));
  EXPECT_TRUE(size.keep);
  EXPECT_TRUE(FromString(size, "1x2x0"));
  EXPECT_FALSE(size.keep);
}

TEST(SettingValueTextTest, ShortTextsFillWhatTheyGive) {
  PairF point(9.0, 9.0);
  EXPECT_FALSE(FromString(point, "7"));
  EXPECT_DOUBLE_EQ(point.x.Value(), 7.0);
  EXPECT_DOUBLE_EQ(point.y.Value(), 0.0);
  HHMMSS time;
  EXPECT_FALSE(FromString(time, "1:2:3"));
  EXPECT_EQ(time.hh, 1);
  Scale scale(3.0f, 4.0f);
  EXPECT_FALSE(FromString(scale, "5"));
  EXPECT_FLOAT_EQ(scale.scalex, 5.0f);
  EXPECT_FLOAT_EQ(scale.scaley, 4.0f);
  int number = 6;
  EXPECT_FALSE(FromString(number, "abc"));
  EXPECT_EQ(number, 6);
  EXPECT_TRUE(FromString(number, "  -12x"));
  EXPECT_EQ(number, -12);
  char c = 5;
  EXPECT_TRUE(FromString(c, "abc"));
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(FromString(c, "12"));
  EXPECT_EQ(c, 12);
  unsigned char uc = 0;
  EXPECT_TRUE(FromString(uc, "300"));
  EXPECT_EQ(uc, 44);
}

TEST(SettingValueTextTest, DoublesReadAtDoublePrecision) {
  double d = 0.0;
  EXPECT_TRUE(FromString(d, "0.1"));
  EXPECT_EQ(d, 0.1);
  ValueKey key(0.0);
  EXPECT_TRUE(FromString(key, "1.5"));
  EXPECT_DOUBLE_EQ(key.Value(), 1.5);
  EXPECT_FALSE(FromString(key, "x"));
  EXPECT_DOUBLE_EQ(key.Value(), 0.0);
}

TEST(SettingValueTextTest, NumbersIgnoreTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // A locale with a decimal comma, when the machine has one; the check holds either way.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(ToString(1.5), "1.500000");
  PairF point;
  EXPECT_TRUE(FromString(point, "1.5,2.25"));
  EXPECT_DOUBLE_EQ(point.y.Value(), 2.25);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(SettingValueTextTest, JsonToStringReadsTheTypeOfTheCode) {
  struct Case {
    const char* name;
    int code;
    const char* json;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"colour without alpha", SETTING_VALUE_COLOR, R"({"r":1,"g":2,"b":3,"a":4,"ha":false})", "1,2,3"},
      {"float from an integer", SETTING_VALUE_FLOAT, "2", std::nullopt},
      {"float", SETTING_VALUE_FLOAT, "2.0", "2.000000"},
      {"int", SETTING_VALUE_INT, "-4", "-4"},
      {"point", SETTING_VALUE_PAIRF, R"({"x":1,"y":2})", "1.000000,2.000000"},
      {"colour pair has no text", SETTING_VALUE_COLORPAIR, "{}", ""},
      {"segments have no text", SETTING_VALUE_SEGMENTS, "[]", ""},
      {"unknown code", 99, "1", ""},
      {"number list refused", SETTING_VALUE_INTARRAY, "[1]", std::nullopt},
      {"resource refused", SETTING_VALUE_RESOURCE, "{}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = settingtest::Parse(c.json);
    EXPECT_EQ(JsonToString(c.code, *doc), c.text);
  }
}

}  // namespace
