// Value types of settings: JSON forms and the operators the setting templates use.

#include "plugin_base/EffectSettingUniversalTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SettingTestUtil.h"

namespace {

using settingtest::Parse;
using settingtest::ToText;

// The document provides the memory for the JSON value, so the text is made before it goes out of
// scope.
template <typename T>
std::string Written(const T& value) {
  rapidjson::Document doc;
  return ToText(ToJson(value, doc));
}

// The result says only whether the reader accepted the form. What a refused read does to the value
// differs by type, so the tests check the value separately.
template <typename T>
bool Read(T& value, const std::string& json) {
  auto doc = Parse(json);
  return FromJson(value, *doc);
}

// A channel keeps the low eight bits of the number: 300 - 256 = 44, with no clamping. A missing
// member refuses the whole object before any channel is written.
TEST(EffectSettingUniversalTypesTest, ColourJsonKeepsTheLowBitsAndNeedsEveryMember) {
  EXPECT_EQ(Written(ColorValue()), R"({"r":0,"g":0,"b":0,"a":255,"ha":true})");
  ColorValue colour;
  EXPECT_TRUE(Read(colour, R"({"r":300,"g":0,"b":0,"a":255,"ha":true})"));
  EXPECT_EQ(colour.r, 44);
  ColorValue untouched(9, 9, 9, 9, false);
  EXPECT_FALSE(Read(untouched, R"({"r":1,"g":2,"b":3,"a":4})"));
  EXPECT_TRUE(untouched == ColorValue(9, 9, 9, 9, false));
}

// Unlike a single colour, a pair accepts a partial object: absent colours stay as they were, here
// at their defaults.
TEST(EffectSettingUniversalTypesTest, ColourPairReadsOnlyTheMembersItFinds) {
  ColorValuePair pair;
  pair.Unserialize(*Parse(R"({"changingGradual":true,"rotate":90.0})"));
  EXPECT_TRUE(pair.changingGradual);
  EXPECT_DOUBLE_EQ(pair.rotate.Value(), 90.0);
  EXPECT_TRUE(pair.start == ColorValue());
  rapidjson::Document doc;
  EXPECT_EQ(ToText(pair.ToJsonValue(doc)),
            R"({"changingGradual":true,"rotate":90.0,"start":{"r":0,"g":0,"b":0,"a":255,"ha":true},)"
            R"("end":{"r":0,"g":0,"b":0,"a":255,"ha":true}})");
}

// An absent optional member is set to a fixed value, not kept: keep turns from false to true, both
// scales from 3 and 4 to 1, and the angle from 4 to 0. Position and time refuse incomplete or
// fractional input and retain their old components.
TEST(EffectSettingUniversalTypesTest, ReadersTakeWhatTheirFormNeeds) {
  PixSize size(1.0f, 1.0f, false);
  EXPECT_TRUE(Read(size, R"({"w":10,"h":20})"));
  EXPECT_TRUE(size.keep);
  Scale scale(3.0f, 4.0f);
  EXPECT_TRUE(Read(scale, "{}"));
  EXPECT_FLOAT_EQ(scale.scalex, 1.0f);
  EXPECT_FLOAT_EQ(scale.scaley, 1.0f);
  EXPECT_FALSE(Read(scale, "[]"));
  Offset offset(3.0f, 4.0f);
  EXPECT_TRUE(Read(offset, R"({"dist":2})"));
  EXPECT_FLOAT_EQ(offset.angle, 0.0f);
  PixPos pos(0.1f, 0.2f);
  EXPECT_FALSE(Read(pos, "{}"));
  EXPECT_FLOAT_EQ(pos.x, 0.1f);
  HHMMSS time(1, 2, 3);
  EXPECT_FALSE(Read(time, R"({"hh":1,"mm":2,"ss":3.5})"));
  EXPECT_EQ(time.ss, 3);
  Range range;
  EXPECT_TRUE(Read(range, R"({"start":1,"stop":2.5})"));
  EXPECT_DOUBLE_EQ(range.stop, 2.5);
}

TEST(EffectSettingUniversalTypesTest, AngleIsABareNumber) {
  EXPECT_EQ(Written(Angle(45.0f)), "45.0");
  Angle angle(1.0f);
  EXPECT_FALSE(Read(angle, R"({"angle":45})"));
  EXPECT_TRUE(Read(angle, "45"));
  EXPECT_FLOAT_EQ(angle.angle, 45.0f);
}

// These readers need a number written with a decimal point or exponent, so "5" fails where "5.0"
// passes. Integer forms are accepted by the settings built on these types, not here.
TEST(EffectSettingUniversalTypesTest, FloatingReadersRefuseIntegerFormNumbers) {
  float f = 1.0f;
  double d = 1.0;
  ValueKey k(1.0);
  EXPECT_FALSE(Read(f, "5"));
  EXPECT_FALSE(Read(d, "5"));
  EXPECT_FALSE(Read(k, "5"));
  EXPECT_TRUE(Read(f, "5.0"));
  EXPECT_TRUE(Read(d, "5.0"));
  EXPECT_TRUE(Read(k, "5.0"));
  EXPECT_FLOAT_EQ(f, 5.0f);
  EXPECT_FALSE(Read(f, "1e39"));  // beyond the float range
}

TEST(EffectSettingUniversalTypesTest, ValueKeyIsWrittenAsTheNumberItReadsBack) {
  EXPECT_EQ(Written(ValueKey(1.5)), "1.5");
  ValueKey back(0.0);
  EXPECT_TRUE(Read(back, Written(ValueKey(2.0))));
  EXPECT_DOUBLE_EQ(back.Value(), 2.0);
}

// The value 2147483648 is one more than the largest 32-bit int, and "2.0" is refused although it
// is whole. The unsigned char reader does not check its narrower range: 300 becomes 44.
TEST(EffectSettingUniversalTypesTest, IntegerReadersTakeOnlyIntegersThatFit) {
  int i = 1;
  EXPECT_FALSE(Read(i, "2147483648"));
  EXPECT_FALSE(Read(i, "2.0"));
  unsigned char small = 0;
  EXPECT_TRUE(Read(small, "300"));
  EXPECT_EQ(small, 44);
  char c = 0;
  EXPECT_TRUE(Read(c, "-3"));
  EXPECT_EQ(c, -3);
  std::string text;
  EXPECT_TRUE(Read(text, R"("a\u0000b")"));
  // The explicit length of 3 keeps the zero byte inside the expected text; without it the string
  // would stop after "a".
  EXPECT_EQ(text, std::string("a\0b", 3));
}

TEST(EffectSettingUniversalTypesTest, PointReadsAnyNumberButNeedsBothComponents) {
  PairF point;
  EXPECT_TRUE(Read(point, R"({"x":1,"y":2.5})"));
  EXPECT_DOUBLE_EQ(point.x.Value(), 1.0);
  EXPECT_FALSE(Read(point, R"({"x":3})"));
  // The refused object held x = 3, so the old 1 shows that no component is stored until both are
  // found.
  EXPECT_DOUBLE_EQ(point.x.Value(), 1.0);
  EXPECT_EQ(Written(PairF(1920.0, 1080.0)), R"({"x":1920.0,"y":1080.0})");
}

// The wrapper holds its list by pointer, but construction and copying duplicate the numbers. If
// copies shared the list, the push_back below would change first and optionList too.
TEST(EffectSettingUniversalTypesTest, EveryCopyOfANumberListOwnsItsNumbers) {
  auto optionList = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{1, 2});
  IntArray first(optionList);
  IntArray second = first;
  IntArray third;
  third = first;
  EXPECT_TRUE(second == first);
  EXPECT_TRUE(third == first);
  EXPECT_FALSE(third < first);
  // Changing or re-reading one value leaves the others and the list it was made from alone.
  second.list->push_back(3);
  EXPECT_TRUE(Read(third, "[7]"));
  EXPECT_EQ(*first.list, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(*optionList, (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(second == first);
  EXPECT_FALSE(Read(first, "{}"));
  // A refused read is not harmless here: it empties the list, so a caller that needs the old
  // numbers must keep a copy.
  EXPECT_TRUE(first.list->empty());
  EXPECT_EQ(*optionList, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(IntArray() == IntArray(std::make_shared<std::vector<int32_t>>()));

  FloatArray floats;
  EXPECT_TRUE(Read(floats, "[0.5,2]"));
  EXPECT_EQ(Written(floats), "[0.5,2.0]");
  FloatArray floatCopy = floats;
  floatCopy.list->at(0) = 9.0f;
  EXPECT_EQ(Written(floats), "[0.5,2.0]");
}

// A refused read leaves the length at 4, so the data survives a round through JSON only if it is
// stored some other way.
TEST(EffectSettingUniversalTypesTest, BinaryDataHasNoJsonForm) {
  int bytes = 0;
  BinaryData data(&bytes, 4);
  EXPECT_EQ(Written(data), "null");
  EXPECT_FALSE(Read(data, "{}"));
  EXPECT_EQ(data.length, 4u);
}

// Sums, differences and products stop at 0 and 255: 250 + 10 gives 255, 10 - 20 gives 0, and 200 *
// 1.5 gives 255. Interpolation drops the fraction, so halfway from 0 to 255 is 127.
TEST(EffectSettingUniversalTypesTest, ColourArithmeticClampsEachChannel) {
  EXPECT_TRUE(ColorValue(250, 10, 0, 255) + ColorValue(10, 20, 0, 0) == ColorValue(255, 30, 0, 255));
  EXPECT_TRUE(ColorValue(10, 10, 10, 10) - ColorValue(20, 5, 10, 0) == ColorValue(0, 5, 0, 10));
  EXPECT_TRUE(ColorValue(100, 200, 0, 255) * ValueKey(1.5) == ColorValue(150, 255, 0, 255));
  EXPECT_TRUE(InterpolateColorValue(ColorValue(0, 0, 0, 255), ColorValue(255, 255, 255, 255), 0.5f) ==
              ColorValue(127, 127, 127, 255));
  EXPECT_TRUE(ColorValue(1, 1, 1, 1) < ColorValue(2, 2, 2, 2));
  // One higher channel, 3 against 2, is enough to make the comparison false.
  EXPECT_FALSE(ColorValue(1, 3, 1, 1) < ColorValue(2, 2, 2, 2));
}

TEST(EffectSettingUniversalTypesTest, OrderingsCompareTheirOwnComponents) {
  EXPECT_TRUE(PixRect(0, 0, 1, 1) < PixRect(5, 5, 2, 2));
  EXPECT_TRUE(PixRect(9, 9, 1, 1) < PixRect(0, 0, 2, 2));  // only the sizes decide
  EXPECT_TRUE(HHMMSS(1, 0, 0) == HHMMSS(0, 60, 0));
  EXPECT_TRUE(HHMMSS(1, 0, 0) == HHMMSS(0, 0, 3600));
  // Neither position is less than the other although they differ, so two false answers do not mean
  // equality.
  EXPECT_FALSE(PixPos(0.0f, 2.0f) < PixPos(1.0f, 1.0f));
  EXPECT_FALSE(PixPos(1.0f, 1.0f) < PixPos(0.0f, 2.0f));
  EXPECT_TRUE(PixSize(1, 1, true) < PixSize(2, 2, false));
  EXPECT_FALSE(PixSize(1, 1, true) == PixSize(1, 1, false));
}

// A displacement becomes a length and an angle in degrees, and the sign of y must survive in the
// angle. Very short displacements collapse to zero: (0.01, 0.01) has length about 0.0141 and is
// dropped, while (0.011, 0.011) with about 0.0156 is kept.
TEST(EffectSettingUniversalTypesTest, OffsetKeepsTheDirectionOfTheDisplacement) {
  struct Case {
    const char* name;
    float x;
    float y;
    float dist;
    float angle;
  };
  const Case cases[] = {
      {"below the x axis", 1.0f, -1.0f, std::sqrt(2.0f), -45.0f},
      {"above the x axis", 1.0f, 1.0f, std::sqrt(2.0f), 45.0f},
      {"straight down", 0.0f, -2.0f, 2.0f, -90.0f},
      {"left", -3.0f, 0.0f, 3.0f, 180.0f},
      {"too short", 0.01f, 0.01f, 0.0f, 0.0f},
      {"just long enough", 0.011f, 0.011f, 0.015556349f, 45.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Offset offset = Offset::FromPoint(c.x, c.y);
    EXPECT_NEAR(offset.dist, c.dist, 1e-5);
    EXPECT_NEAR(offset.angle, c.angle, 1e-3);
    // A dropped displacement cannot be turned back into its point, so the return trip is checked
    // only for the kept ones.
    if (c.dist > 0.0f) {
      PairF back = offset.ToPoint();
      EXPECT_NEAR(back.x.Value(), c.x, 1e-5);
      EXPECT_NEAR(back.y.Value(), c.y, 1e-5);
    }
  }
}

}  // namespace
