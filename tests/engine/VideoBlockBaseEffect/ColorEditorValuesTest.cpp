#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Base/BVException.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/BlendColor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/CSplineCurve.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorFixedCurves.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorWheel.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/HSLColors.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/SmoothBezierCurve.h"
#include "plugin_base/SimpleDynamicSetting.h"
#include "support/TempFolder.h"

namespace {

rapidjson::Document Parse(const char* text) {
  rapidjson::Document doc;
  doc.Parse(text);
  EXPECT_FALSE(doc.HasParseError()) << text;
  return doc;
}

template <typename T>
T ReadValue(const char* text) {
  SimpleDynamicSetting<T> setting(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0), T(), nullptr);
  // A complete setting document of the family, its constant value replaced by text.
  rapidjson::Document doc;
  rapidjson::Value json = setting.Serialize(doc);
  rapidjson::Document value = Parse(text);
  json["EffectSetting"]["constantValue"].CopyFrom(value, doc.GetAllocator());
  setting.Unserialize(json);
  return setting.GetValue(TimeKey(0.0));
}

const char* const kWheelJson =
    R"({"ShadowsH": 10, "ShadowsS": 20, "ShadowsL": 30, "ShadowsR": 0.25, "ShadowsG": -0.5, "ShadowsB": 1.0,
        "HalftoneH": 1, "HalftoneS": 2, "HalftoneL": 3, "HalftoneR": 0.1, "HalftoneG": 0.2, "HalftoneB": 0.3,
        "HighlightsH": 4, "HighlightsS": 5, "HighlightsL": 6, "HighlightsR": 0.4, "HighlightsG": 0.5, "HighlightsB": 0.6,
        "ShiftH": 7, "ShiftS": 8, "ShiftL": 9, "ShiftR": 0.7, "ShiftG": 0.8, "ShiftB": 0.9})";

TEST(ColorEditorValuesTest, ColorWheelReadsOnlyWholeObjectsOfTheRightKinds) {
  const ColorWheel read = ReadValue<ColorWheel>(kWheelJson);
  EXPECT_EQ(read.wheels[ColorWheel::kShadows].L, 30);
  EXPECT_FLOAT_EQ(read.wheels[ColorWheel::kShadows].G, -0.5f);
  EXPECT_FLOAT_EQ(read.wheels[ColorWheel::kShift].B, 0.9f);

  // Round trip through the setting's JSON keeps every field.
  SimpleDynamicSetting<ColorWheel> setting(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0), ColorWheel(), nullptr);
  setting.SetValue(TimeKey(0.0), read);
  rapidjson::Document doc;
  rapidjson::Value json = setting.Serialize(doc);
  SimpleDynamicSetting<ColorWheel> copy(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0), ColorWheel(), nullptr);
  copy.Unserialize(json);
  EXPECT_TRUE(copy.GetValue(TimeKey(0.0)) == read);

  // A missing member, or one of the wrong kind, leaves the whole value at its default.
  std::string missing = kWheelJson;
  missing.replace(missing.find(R"("ShiftB": 0.9)"), 13, R"("ShiftX": 0.9)");
  std::string fraction = kWheelJson;
  fraction.replace(fraction.find(R"("ShadowsL": 30)"), 14, R"("ShadowsL": 3.5)");
  std::string text = kWheelJson;
  text.replace(text.find(R"("ShadowsR": 0.25)"), 16, R"("ShadowsR": "x")");
  for (const std::string& bad : {missing, fraction, text, std::string("[1, 2]")}) {
    EXPECT_TRUE(ReadValue<ColorWheel>(bad.c_str()) == ColorWheel()) << bad;
  }
}

TEST(ColorEditorValuesTest, ColorWheelEqualityIsExact) {
  ColorWheel a, b;
  b.Shift().B = -0.0f;
  EXPECT_TRUE(a == b) << "-0.0 equals 0.0";
  b.Shift().B = 0.5f;
  EXPECT_FALSE(a == b);
  ColorWheel nan;
  nan.Halftone().R = std::nanf("");
  EXPECT_FALSE(nan == nan) << "a not-a-number gain is never equal";

  SimpleDynamicSetting<ColorWheel> setting(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(1000.0), ColorWheel(), nullptr);
  EXPECT_TRUE(setting.IsDefault());
  setting.SetValue(TimeKey(0.0), nan);
  EXPECT_FALSE(setting.IsDefault());
}

TEST(ColorEditorValuesTest, HSLColorsKeepsWholeEntriesAndIgnoresTheirType) {
  const char* json = R"([
      {"daultType": 1, "hue": 10, "hueRange": 20, "hueLeftGradientRange": 3, "hueRightGradientRange": 4,
       "sat": 50, "satRange": 100, "satLeftGradientRange": 0, "satRightGradientRange": 0, "lum": 50,
       "lumRange": 100, "lumLeftGradientRange": 0, "lumRightGradientRange": 0, "hueOffset": 5,
       "satOffset": 6, "lumOffset": 7, "alphaOffset": 8},
      {"hue": 1},
      7,
      {"daultType": 0, "hue": 11, "hueRange": 20, "hueLeftGradientRange": 3, "hueRightGradientRange": 4,
       "sat": 50, "satRange": 100, "satLeftGradientRange": 0, "satRightGradientRange": 0, "lum": 50,
       "lumRange": 100, "lumLeftGradientRange": 0, "lumRightGradientRange": 0, "hueOffset": 5,
       "satOffset": "6", "lumOffset": 7, "alphaOffset": 8}])";
  const HSLColors read = ReadValue<HSLColors>(json);
  ASSERT_EQ(read.colors.size(), 1u) << "partial, non-object and wrongly typed entries are skipped";
  EXPECT_EQ(read.colors[0].hue, 10);
  EXPECT_EQ(read.colors[0].alphaOffset, 8);
  EXPECT_TRUE(ReadValue<HSLColors>(R"({"hue": 1})").colors.empty());

  HSLColors other = read;
  other.colors[0].daultType = 9;
  EXPECT_TRUE(other == read) << "daultType is not compared";
  other.colors.push_back(other.colors[0]);
  EXPECT_FALSE(other == read);

  HSLColors moved(std::move(other));
  EXPECT_EQ(moved.colors.size(), 2u);
  EXPECT_TRUE(other.colors.empty());  // NOLINT: the moved-from list is left empty by contract

  rapidjson::Document doc;
  const rapidjson::Value written = ToJson(read, doc);
  ASSERT_TRUE(written.IsArray());
  HSLColors back;
  FromJson(back, written);
  EXPECT_TRUE(back == read);
  EXPECT_EQ(back.colors[0].daultType, 1);
}

TEST(ColorEditorValuesTest, BlendColorReadsOnlyWholeObjectsOfTheRightKinds) {
  const BlendColor read =
      ReadValue<BlendColor>(R"({"r": 255, "g": 128, "b": 0, "a": 200, "enabled": true, "mode": 3, "upper": true})");
  EXPECT_EQ(read.g, 128);
  EXPECT_EQ(read.a, 200);
  EXPECT_TRUE(read.enabled);
  EXPECT_EQ(read.mode, 3);
  EXPECT_TRUE(read.upper);

  for (const char* bad : {R"({"r": 255, "g": 128, "b": 0, "a": 200, "enabled": true, "mode": 3})",
                          R"({"r": "255", "g": 128, "b": 0, "a": 200, "enabled": true, "mode": 3, "upper": true})",
                          R"({"r": 255, "g": 128, "b": 0, "a": 200, "enabled": 1, "mode": 3, "upper": true})",
                          R"([255, 128, 0])"}) {
    EXPECT_TRUE(ReadValue<BlendColor>(bad) == BlendColor()) << bad;
  }
  rapidjson::Document doc;
  BlendColor back;
  FromJson(back, ToJson(read, doc));
  EXPECT_TRUE(back == read);
}

TEST(ColorEditorCurveTest, CurvesMatchTheWorkedValues) {
  const std::vector<CurvePoint> points = {{0.0, 0.0}, {0.5, 0.75}, {1.0, 1.0}};
  CSplineCurve spline;
  SmoothBezierCurve bezier;
  ASSERT_TRUE(spline.SetPoints(points));
  ASSERT_TRUE(bezier.SetPoints(points));
  EXPECT_NEAR(spline.ValueAt(0.25), 0.421875, 1e-9);
  EXPECT_NEAR(spline.ValueAt(0.75), 0.921875, 1e-9);
  EXPECT_NEAR(bezier.ValueAt(0.25), 0.40625, 1e-9);
  EXPECT_NEAR(bezier.ValueAt(0.75), 0.90625, 1e-9);
  EXPECT_EQ(spline.Table()[64], 108);
  EXPECT_EQ(spline.Table()[128], 192);
  EXPECT_EQ(spline.Table()[191], 235);
  EXPECT_EQ(bezier.Table()[64], 104);
  EXPECT_EQ(bezier.Table()[128], 192);
  EXPECT_EQ(bezier.Table()[191], 231);

  // The default is the diagonal: entry i is i; so is a bent curve set back to the diagonal.
  CSplineCurve diagonal;
  EXPECT_TRUE(diagonal.IsDiagonal());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(diagonal.Table()[static_cast<size_t>(i)], i);
  ASSERT_TRUE(spline.SetPoints({{0.0, 0.0}, {1.0, 1.0}}));
  EXPECT_TRUE(spline.Table() == diagonal.Table());
  // A range other than 0 to 1 evaluates to the same table.
  CSplineCurve wide(-2.0, 6.0, false);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(wide.Table()[static_cast<size_t>(i)], i);

  // Flat beyond the ends and clamped to the range.
  CSplineCurve inner;
  ASSERT_TRUE(inner.SetPoints({{0.2, 0.3}, {0.5, 1.0}, {0.8, 0.4}}));
  EXPECT_DOUBLE_EQ(inner.ValueAt(0.0), 0.3);
  EXPECT_DOUBLE_EQ(inner.ValueAt(1.0), 0.4);
  for (int i = 0; i <= 100; ++i) EXPECT_LE(inner.ValueAt(i / 100.0), 1.0);
}

TEST(ColorEditorCurveTest, InvalidPointsAndDocumentsAreRefused) {
  struct Case {
    const char* name;
    std::vector<CurvePoint> points;
  };
  const Case cases[] = {
      {"one point", {{0.5, 0.5}}},
      {"x not rising", {{0.0, 0.0}, {0.6, 0.5}, {0.6, 0.7}, {1.0, 1.0}}},
      {"outside the range", {{0.0, 0.0}, {1.2, 1.0}}},
      {"not finite", {{0.0, 0.0}, {0.5, std::nan("")}, {1.0, 1.0}}},
  };
  for (const Case& c : cases) {
    CSplineCurve curve;
    EXPECT_FALSE(curve.SetPoints(c.points)) << c.name;
    EXPECT_TRUE(curve.IsDiagonal()) << c.name << ": left as it was";
  }
  SmoothBezierCurve curve;
  for (const char* bad : {R"({"mMinValue": 0.0, "mMaxValue": 1.0})",
                          R"({"mMinValue": 0.0, "mMaxValue": 1.0, "ColorCurve": [[0.0, 0.0], [1.0]]})",
                          R"({"mMinValue": 0.0, "mMaxValue": 2.0, "ColorCurve": [[0.0, 0.0], [1.0, 1.0]]})"}) {
    rapidjson::Document doc = Parse(bad);
    EXPECT_THROW(curve.Unserialize(doc), SerializationException) << bad;
    EXPECT_TRUE(curve.IsDiagonal()) << bad;
  }
  rapidjson::Document doc = Parse(R"({"mMinValue": 0.0, "mMaxValue": 1.0, "ColorCurve": [[0.0, 0.2], [1.0, 0.9]]})");
  curve.Unserialize(doc);
  EXPECT_DOUBLE_EQ(curve.ValueAt(0.0), 0.2);
  rapidjson::Document out;
  EXPECT_EQ(curve.ToJsonValue(out)["ColorCurve"].Size(), 2u);
}

// Fixed-curve documents in a folder of the test's own: all 25 diagonals, one left out.
class FixedCurveFolder {
 public:
  explicit FixedCurveFolder(int missing = -1) {
    for (int i = 0; i < ColorEditorFixedCurves::kCount; ++i) {
      if (i == missing) continue;
      folder_.Write(ColorEditorFixedCurves::FileName(i),
                    R"({"mMinValue": 0.0, "mMaxValue": 1.0, "ColorCurve": [[0.0, 0.1], [1.0, 0.9]]})");
    }
  }
  std::string Path() const { return folder_.Path(); }
  void Add(int index) const {
    folder_.Write(ColorEditorFixedCurves::FileName(index),
                  R"({"mMinValue": 0.0, "mMaxValue": 1.0, "ColorCurve": [[0.0, 0.1], [1.0, 0.9]]})");
  }

 private:
  TempFolder folder_;
};

TEST(ColorEditorCurveTest, FixedCurvesCountAsLoadedOnlyOnceAllHaveBeenRead) {
  const FixedCurveFolder folder(24);
  ColorEditorFixedCurves curves;
  EXPECT_ANY_THROW(curves.EnsureLoaded(folder.Path()));
  EXPECT_FALSE(curves.IsLoaded());
  EXPECT_TRUE(curves.Get(0).IsDiagonal()) << "nothing is replaced while one file fails";
  EXPECT_ANY_THROW(curves.EnsureLoaded(folder.Path())) << "a later editor tries again and fails loudly";

  folder.Add(24);
  curves.EnsureLoaded(folder.Path());
  EXPECT_TRUE(curves.IsLoaded());
  for (int i = 0; i < ColorEditorFixedCurves::kCount; ++i) EXPECT_EQ(curves.Table(i)[0], 26) << i;

  EXPECT_THROW(curves.Get(25), BVException);
  EXPECT_THROW(curves.Set(-1, SmoothBezierCurve()), BVException);
}

TEST(ColorEditorCurveTest, FixedCurveReplacementNeverTearsATable) {
  ColorEditorFixedCurves curves;
  SmoothBezierCurve dark, light;
  ASSERT_TRUE(dark.SetPoints({{0.0, 0.0}, {1.0, 0.0}}));
  ASSERT_TRUE(light.SetPoints({{0.0, 1.0}, {1.0, 1.0}}));
  curves.Set(3, dark);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) curves.Set(3, (i % 2) ? dark : light);
  });
  int torn = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto table = curves.Table(3);
    for (uint8_t entry : table) torn += entry != table[0] ? 1 : 0;
  }
  stop = true;
  writer.join();
  EXPECT_EQ(torn, 0);
}

// The authored documents of the bundle: every curve loads, and each moves channels the way its
// name says.
TEST(ColorEditorCurveTest, AuthoredFixedCurvesMoveChannelsTheirWay) {
  ColorEditorFixedCurves curves;
  ASSERT_NO_THROW(curves.EnsureLoaded(ColorEditorFixedCurves::BundleFolder()));
  const auto at = [&](int index, int entry) { return static_cast<int>(curves.Table(index)[static_cast<size_t>(entry)]); };
  enum { R, G, B };
  // Negative temperature (Up) cools: red down, blue up; positive (Down) warms.
  EXPECT_LT(at(0 + R, 128), 128);
  EXPECT_GT(at(0 + B, 128), 128);
  EXPECT_GT(at(3 + R, 128), 128);
  EXPECT_LT(at(3 + B, 128), 128);
  // Negative tint (Up) greens, positive (Down) goes magenta.
  EXPECT_GT(at(6 + G, 128), 128);
  EXPECT_LT(at(6 + R, 128), 128);
  EXPECT_LT(at(9 + G, 128), 128);
  EXPECT_GT(at(9 + R, 128), 128);
  // Lights: Up brightens its range, Down darkens it.
  struct Range {
    const char* name;
    int up, down, entry;
  };
  for (const Range& r : {Range{"exposure", 12, 13, 128}, Range{"highlights", 14, 15, 191},
                         Range{"shadows", 16, 17, 64}, Range{"whites", 18, 19, 230}, Range{"blacks", 20, 21, 20}}) {
    EXPECT_GT(at(r.up, r.entry), r.entry) << r.name;
    EXPECT_LT(at(r.down, r.entry), r.entry) << r.name;
  }
  // Wheel weights by luma.
  EXPECT_EQ(at(24, 0), 255);
  EXPECT_EQ(at(24, 128), 0);
  EXPECT_EQ(at(22, 255), 255);
  EXPECT_EQ(at(22, 100), 0);
  EXPECT_EQ(at(23, 128), 255);
  EXPECT_EQ(at(23, 0), 0);
  EXPECT_EQ(at(23, 255), 0);
}

}  // namespace
