// Rectangle settings: bounds that look at the size only and replace the whole rectangle,
// component-wise blends and offsets, exact equality, and the lenient value reader.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Attribute/SettingValueText.h"
#include "SettingTestUtil.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

using settingtest::Json;
using settingtest::Parse;
using settingtest::ToText;

using PixRectSettingBound = std::shared_ptr<const PixRect>;

// The setting class is a template parameter so one helper builds keyed settings (the default), the
// base keyed kind and constant ones. A null bound leaves that side unlimited, and the setting
// lasts 3 ms.
template <template <typename> class S = LinearDynamicSetting>
std::shared_ptr<S<PixRect>> PixRectSettingMake(PixRect value = PixRect(), PixRectSettingBound minValue = nullptr, PixRectSettingBound maxValue = nullptr) {
  auto setting = std::make_shared<S<PixRect>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(3.0), value, minValue, maxValue,
                                              nullptr, nullptr);
  setting->SetBaseInfo("rect", "Rectangle", "");
  return setting;
}

// The key is placed first, because the value and the interpolation kind are then addressed through
// the time of that key.
void AddPixRectKey(SimpleDynamicSetting<PixRect>& setting, double timeMs, PixRect value, SettingInterpolationType kind) {
  setting.SetKeyTime(TimeKey(timeMs));
  setting.SetValue(TimeKey(timeMs), value);
  setting.SetInterpolationType(TimeKey(timeMs), kind);
}

// The text has the form "x x y,w x h" with six decimals, so one string comparison covers all four
// components and a failure prints the whole rectangle.
std::string Text(const PixRect& r) { return ToString(r); }

// In these cases a rectangle breaks a bound when both width and height lie past it. A size of 20x5
// passes a minimum of 10x10 because its width is large enough, while 5x5 fails. The position has
// no part in the check, yet clamping overwrites it too: (5,5,5,5) becomes (0,0,10,10), taking the
// bound's x and y.
TEST(PixRectSettingTest, BoundsCompareTheSizeAndReplaceTheWholeRectangle) {
  const PixRectSettingBound atLeast = std::make_shared<const PixRect>(0, 0, 10, 10);
  const PixRectSettingBound atMost = std::make_shared<const PixRect>(0, 0, 100, 100);
  struct Case {
    const char* name;
    PixRectSettingBound minValue;
    PixRectSettingBound maxValue;
    PixRect value;
    bool valid;
    PixRect clamped;
  };
  const Case cases[] = {
      {"wider than the minimum only", atLeast, nullptr, PixRect(5, 5, 20, 5), true, PixRect(5, 5, 20, 5)},
      {"below the minimum", atLeast, nullptr, PixRect(5, 5, 5, 5), false, PixRect(0, 0, 10, 10)},
      {"above the maximum", nullptr, atMost, PixRect(1, 1, 150, 150), false, PixRect(0, 0, 100, 100)},
      {"wider than the maximum only", nullptr, atMost, PixRect(1, 1, 150, 50), true, PixRect(1, 1, 150, 50)},
      {"no bounds", nullptr, nullptr, PixRect(-1, -1, -5, 1e9f), true, PixRect(-1, -1, -5, 1e9f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh setting for each row keeps the bounds of one case out of the next.
    auto setting = PixRectSettingMake(PixRect(), c.minValue, c.maxValue);
    EXPECT_EQ(setting->IsValidValue(c.value), c.valid);
    EXPECT_EQ(Text(setting->GetValidValue(c.value)), Text(c.clamped));
  }
}

// Covers the blend function alone first, then the same blend through keys, then how bounds apply
// to keys that were loaded rather than set.
TEST(PixRectSettingTest, KeysBlendEveryComponentAndTheLastKeyComesBackAsStored) {
  // Each component is a + (b - a) * t: x is 0 + 10 * 0.25 = 2.5, y is 20 * 0.25 = 5, width is 10 +
  // 20 * 0.25 = 15 and height is 10 + 30 * 0.25 = 17.5.
  EXPECT_EQ(Text(TweenFunc<PixRect>(PixRect(0, 0, 10, 10), PixRect(10, 20, 30, 40), 0.25f)),
            "2.500000x5.000000,15.000000x17.500000");

  auto setting = PixRectSettingMake();
  AddPixRectKey(*setting, 0.0, PixRect(0, 0, 100, 100), INTERPOLATION_LINEAR);
  AddPixRectKey(*setting, 2.0, PixRect(100, 50, 200, 100), INTERPOLATION_LINEAR);
  // Time 1 is halfway between the keys at 0 and 2, so x is 50, y is 25 and the width is 150. From
  // the last key on, nothing is blended and its value stays, as the checks at 2 and 3 show.
  EXPECT_EQ(Text(setting->GetValue(TimeKey(1.0))), "50.000000x25.000000,150.000000x100.000000");
  EXPECT_EQ(Text(setting->GetValue(TimeKey(2.0))), "100.000000x50.000000,200.000000x100.000000");
  EXPECT_EQ(Text(setting->GetValue(TimeKey(3.0))), "100.000000x50.000000,200.000000x100.000000");
  // Hold on the earlier key governs the whole span up to the next one, so time 1 now gives the
  // first rectangle unchanged.
  setting->SetInterpolationType(TimeKey(0.0), INTERPOLATION_HOLD);
  EXPECT_EQ(Text(setting->GetValue(TimeKey(1.0))), "0.000000x0.000000,100.000000x100.000000");

  // Keys read from JSON are not clamped: blended values are, a key with a successor comes back
  // clamped (its fraction is 0) and the last key as stored.
  auto bounded = PixRectSettingMake(PixRect(), nullptr, std::make_shared<const PixRect>(0, 0, 100, 100));
  // The keyed form nests the JSON of a constant setting under "EffectSetting" and lists the keys
  // beside it, so the text is assembled from a real constant setting plus two oversized keys.
  bounded->Unserialize(*Parse(std::string(R"({"EffectSetting":)") + Json(*PixRectSettingMake<EffectSetting>()) +
                              R"(,"values":[{"time":0.0,"intp":240,"value":{"x":1,"y":1,"w":150,"h":150}},)"
                              R"({"time":2.0,"intp":240,"value":{"x":2,"y":2,"w":300,"h":300}}]})"));
  EXPECT_EQ(Text(bounded->GetValue(TimeKey(0.0))), "0.000000x0.000000,100.000000x100.000000");
  // Halfway, the blend is 225x225 at (1.5,1.5). Both sides exceed 100, so the whole maximum
  // rectangle comes back and the position falls to 0.
  EXPECT_EQ(Text(bounded->GetValue(TimeKey(1.0))), "0.000000x0.000000,100.000000x100.000000");
  EXPECT_EQ(Text(bounded->GetValue(TimeKey(2.0))), "2.000000x2.000000,300.000000x300.000000");
}

TEST(PixRectSettingTest, OffsetsAndSearchesUseEveryComponent) {
  auto setting = PixRectSettingMake();
  // Without keys there is nothing to shift: the call returns false and the constant value stays at
  // its default of 0.5 in each component.
  EXPECT_FALSE(setting->OffsetAllKeyValue(PixRect(1, 2, 3, 4)));
  EXPECT_EQ(Text(setting->GetValue(TimeKey(0.0))), "0.500000x0.500000,0.500000x0.500000");
  AddPixRectKey(*setting, 0.0, PixRect(0, 0, 10, 10), INTERPOLATION_LINEAR);
  AddPixRectKey(*setting, 2.0, PixRect(10, 10, 20, 20), INTERPOLATION_LINEAR);
  AddPixRectKey(*setting, 3.0, PixRect(10, 10, 20, 20), INTERPOLATION_LINEAR);
  // The keys at 2 and 3 hold equal rectangles and the search gives the earlier one. A difference
  // of 1 in the height alone is enough for no match, which is reported as -1.
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(PixRect(10, 10, 20, 20), PixRect(), 0).Value(), 2.0);
  EXPECT_DOUBLE_EQ(setting->FindKeyTimeByValue(PixRect(10, 10, 20, 21), PixRect(), 0).Value(), -1.0);
  // The offset is added component by component, size included: (0,0,10,10) plus (1,2,3,4) gives
  // (1,2,13,14).
  EXPECT_TRUE(setting->OffsetAllKeyValue(PixRect(1, 2, 3, 4)));
  EXPECT_EQ(Text(setting->GetValue(TimeKey(0.0))), "1.000000x2.000000,13.000000x14.000000");
  EXPECT_EQ(Text(setting->GetValue(TimeKey(2.0))), "11.000000x12.000000,23.000000x24.000000");
  EXPECT_FALSE(PixRectSettingMake<SimpleDynamicSetting>()->OffsetAllKeyValue(PixRect(1, 2, 3, 4)));

  auto constant = PixRectSettingMake<EffectSetting>(PixRect(1, 2, 3, 4));
  EXPECT_EQ(constant->GetValueType(), SETTING_VALUE_PIXRECT);
  // A constant setting has no key times to report, so even a search for its exact value gives -1.
  EXPECT_DOUBLE_EQ(constant->FindKeyTimeByValue(PixRect(1, 2, 3, 4), PixRect(), 0).Value(), -1.0);
  // SetValue reports whether the value changed, so writing an equal rectangle returns false.
  EXPECT_FALSE(constant->SetValue(TimeKey(0.0), PixRect(1, 2, 3, 4)));
  // A rectangle with a component that is not a number never equals anything, itself included.
  const PixRect odd(1, 2, 3, std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(constant->SetValue(TimeKey(0.0), odd));
  // Setting the same rectangle again still counts as a change, since the comparison with the
  // stored one fails.
  EXPECT_TRUE(constant->SetValue(TimeKey(0.0), odd));
  EXPECT_FALSE(constant->IsDefault());
}

TEST(PixRectSettingTest, AnIncompleteRectangleReadsAsTheMiddleSquareNotTheDefault) {
  EXPECT_EQ(ToText((*Parse(Json(*PixRectSettingMake<EffectSetting>())))["constantValue"]), R"({"x":0.5,"y":0.5,"w":0.5,"h":0.5})");
  PixRect value(1, 2, 3, 4);
  // A missing "h" or a value that is not an object makes the reader return false, and the target
  // keeps its old components instead of taking over the ones that could be read.
  EXPECT_FALSE(FromJson(value, *Parse(R"({"x":0,"y":0,"w":0})")));
  EXPECT_FALSE(FromJson(value, *Parse("5")));
  EXPECT_EQ(Text(value), "1.000000x2.000000,3.000000x4.000000");

  auto setting = PixRectSettingMake<EffectSetting>(PixRect(1, 2, 3, 4));
  // The setting's own JSON is used as a base so that just the constant is damaged. CopyFrom takes
  // the document's allocator because the copied nodes must outlive the temporary they are parsed
  // into.
  auto doc = Parse(Json(*setting));
  (*doc)["constantValue"].CopyFrom(*Parse(R"({"x":7,"y":7,"w":7})"), doc->GetAllocator());
  setting->Unserialize(*doc);
  // The result is neither the partly read 7s nor the setting's default of (1,2,3,4): an unreadable
  // rectangle falls back to a default-constructed one, and the default itself is left alone.
  EXPECT_EQ(Text(setting->GetValue(TimeKey(0.0))), "0.500000x0.500000,0.500000x0.500000");
  EXPECT_EQ(Text(setting->GetDefaultValue()), "1.000000x2.000000,3.000000x4.000000");
}

}  // namespace
