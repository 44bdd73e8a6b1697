#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/EffectSettingHelper.h"
#include "PluginManager/PluginOptions.h"
#include "PluginManager/PluginTitleOptions.h"
#include "plugin_base/EffectSettingUniversalTypes.h"
#include "plugin_base/LinearDynamicSetting.h"
#include "plugin_base/Segments.h"
#include "plugin_base/SettingResource.h"
#include "plugin_base/SimpleDynamicSetting.h"

namespace {

// Owns the option records of one test.
class Options {
 public:
  template <typename O>
  O& Add(int32_t kind, const std::string& uuid, bool animate = false) {
    auto option = std::make_unique<O>();
    option->mType = kind;
    option->mUuid = uuid;
    option->mAnimate = animate;
    O& ref = *option;
    raw.push_back(option.get());
    owned.push_back(std::move(option));
    return ref;
  }
  std::vector<std::shared_ptr<EffectSettingBase>> Create(bool sourceBlockTime = true) {
    return CreateSettingsFromOptions(raw, nullptr, TimeKey(4000.0), sourceBlockTime);
  }

  std::vector<PluginOptions*> raw;
  std::vector<std::unique_ptr<PluginOptions>> owned;
};

template <typename S>
bool Is(const std::shared_ptr<EffectSettingBase>& s) {
  return std::dynamic_pointer_cast<S>(s) != nullptr;
}

TEST(SettingsFromOptionsTest, AnEmptyListGivesNoSettingsAndKindsWithoutASettingLeaveNoGap) {
  Options none;
  EXPECT_TRUE(none.Create().empty());

  Options options;
  options.Add<PluginOptionsFloat>(kOptionFloat, "f");
  options.Add<PluginOptionsTitle>(kOptionTitle, "t");
  options.Add<PluginOptionsTitleColors>(kOptionTitleColors, "tc");
  options.Add<PluginOptionsRange>(kOptionRange, "r");
  options.Add<PluginOptionsInt>(kOptionInt, "i");
  options.Add<PluginOptionsInt>(kOptionInt, "");  // no uuid: skipped
  auto settings = options.Create();
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0]->GetId(), "f");
  EXPECT_EQ(settings[1]->GetId(), "i");
}

TEST(SettingsFromOptionsTest, EachKindGivesItsClassAndAnimateChoosesTheKeyframedOneWhereOffered) {
  Options options;
  auto& valueKey = options.Add<PluginOptionsFloat>(kOptionFloat, "vk");
  valueKey.mSubtype = 1;
  auto& valueKeyAnimated = options.Add<PluginOptionsFloat>(kOptionFloat, "vka", true);
  valueKeyAnimated.mSubtype = 1;
  options.Add<PluginOptionsFloat>(kOptionFloat, "fa", true);
  options.Add<PluginOptionsAngle>(kOptionAngle, "aa", true);
  options.Add<PluginOptionsInt>(kOptionInt, "ia", true);
  options.Add<PluginOptionsBool>(kOptionBool, "b");
  options.Add<PluginOptionsBool>(kOptionBool, "ba", true);
  options.Add<PluginOptionsPos>(kOptionPos, "pa", true);
  options.Add<PluginOptionsSize>(kOptionSize, "sa", true);
  options.Add<PluginOptionsRect>(kOptionRect, "ra", true);
  options.Add<PluginOptionsColor>(kOptionColor, "ca", true);
  options.Add<PluginOptionsText>(kOptionText, "ta", true);
  options.Add<PluginOptionsTime>(kOptionTime, "ha", true);
  options.Add<PluginOptionsFArray>(kOptionFArray, "fl", true);
  options.Add<PluginOptionsIArray>(kOptionIArray, "il", true);
  auto s = options.Create();
  ASSERT_EQ(s.size(), 15u);
  EXPECT_TRUE(Is<EffectSetting<ValueKey>>(s[0]) && !s[0]->IsDynamic());
  EXPECT_TRUE(Is<LinearDynamicSetting<ValueKey>>(s[1]));
  EXPECT_TRUE(Is<LinearDynamicSetting<float>>(s[2]));
  EXPECT_TRUE(Is<LinearDynamicSetting<Angle>>(s[3]));
  EXPECT_TRUE(Is<LinearDynamicSetting<int>>(s[4]));
  EXPECT_TRUE(Is<EffectSetting<bool>>(s[5]) && !s[5]->IsDynamic());
  EXPECT_TRUE(Is<SimpleDynamicSetting<bool>>(s[6]) && !Is<LinearDynamicSetting<bool>>(s[6]));
  EXPECT_TRUE(Is<LinearDynamicSetting<PixPos>>(s[7]));
  EXPECT_TRUE(Is<LinearDynamicSetting<PixSize>>(s[8]));
  EXPECT_TRUE(Is<LinearDynamicSetting<PixRect>>(s[9]));
  const int constantTypes[] = {SETTING_VALUE_COLOR, SETTING_VALUE_STRING, SETTING_VALUE_HHMMSS, SETTING_VALUE_OTHER,
                               SETTING_VALUE_OTHER};
  for (size_t i = 10; i < 15; ++i) {
    SCOPED_TRACE(s[i]->GetId());
    EXPECT_FALSE(s[i]->IsDynamic());
    EXPECT_EQ(s[i]->GetValueType(), constantTypes[i - 10]);
  }
  EXPECT_TRUE(Is<EffectSetting<FloatArray>>(s[13]));
  EXPECT_TRUE(Is<EffectSetting<IntArray>>(s[14]));
}

TEST(SettingsFromOptionsTest, ValuesAndBoundsComeFromTheOption) {
  Options options;
  auto& f = options.Add<PluginOptionsFloat>(kOptionFloat, "f");
  f.mDefault = 0.25f;
  f.mMin = -1.0f;
  f.mMax = 2.0f;
  f.mStep = 0.5f;
  auto& time = options.Add<PluginOptionsTime>(kOptionTime, "h");
  time.mDefault = {1, 2, 3};
  time.mMin = {0, 0, 1};
  time.mMax = {9, 0, 0};
  time.mStep = {0, 0, 5};
  auto& size = options.Add<PluginOptionsSize>(kOptionSize, "s");
  size.mDefault = {0.2f, 0.3f};
  auto& rgb = options.Add<PluginOptionsColor>(kOptionColor, "c3");
  rgb.mRed = 10;
  rgb.mGreen = 20;
  rgb.mBlue = 30;
  auto& rgba = options.Add<PluginOptionsColor>(kOptionColor, "c4");
  rgba.mAlpha = 40;
  rgba.mHasAlpha = true;
  auto& text = options.Add<PluginOptionsText>(kOptionText, "t");
  text.mValue = "hello";
  auto s = options.Create();
  ASSERT_EQ(s.size(), 6u);

  auto fs = std::dynamic_pointer_cast<EffectSetting<float>>(s[0]);
  EXPECT_FLOAT_EQ(fs->GetValue(0.0), 0.25f);
  EXPECT_FLOAT_EQ(*fs->MinValue(), -1.0f);
  EXPECT_FLOAT_EQ(*fs->MaxValue(), 2.0f);
  EXPECT_FLOAT_EQ(*fs->Precision(), 0.5f);

  auto hs = std::dynamic_pointer_cast<EffectSetting<HHMMSS>>(s[1]);
  EXPECT_EQ(hs->GetValue(0.0).Total(), 3723);
  EXPECT_EQ(hs->MinValue()->Total(), 1);
  EXPECT_EQ(hs->MaxValue()->Total(), 9 * 3600);
  EXPECT_EQ(hs->Precision(), nullptr);

  auto ss = std::dynamic_pointer_cast<EffectSetting<PixSize>>(s[2]);
  EXPECT_FLOAT_EQ(ss->GetValue(0.0).w, 0.2f);
  EXPECT_TRUE(ss->GetValue(0.0).keep);
  EXPECT_TRUE(ss->MinValue()->keep);

  ColorValue c3 = std::dynamic_pointer_cast<EffectSetting<ColorValue>>(s[3])->GetValue(0.0);
  EXPECT_EQ((std::vector<int>{c3.r, c3.g, c3.b, c3.a}), (std::vector<int>{10, 20, 30, 255}));
  EXPECT_FALSE(c3.ha);
  ColorValue c4 = std::dynamic_pointer_cast<EffectSetting<ColorValue>>(s[4])->GetValue(0.0);
  EXPECT_EQ(c4.a, 40);
  EXPECT_TRUE(c4.ha);
  EXPECT_EQ(std::dynamic_pointer_cast<EffectSetting<std::string>>(s[5])->GetValue(0.0), "hello");
}

TEST(SettingsFromOptionsTest, BaseInformationFlagsAndTimeReferenceComeFromTheOptionAndTheCall) {
  Options options;
  auto& o = options.Add<PluginOptionsInt>(kOptionInt, "u-1");
  o.mTitle = "Strength";
  o.mLocation = "u_strength";
  o.mEditable = false;
  o.mAffect = 1 | 4;  // data and ctrl
  auto& untitled = options.Add<PluginOptionsBool>(kOptionBool, "u-2");
  untitled.mDefault = true;
  auto s = options.Create(false);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->GetName(), "Strength");
  EXPECT_EQ(s[0]->GetDescribe(), "Strength");
  EXPECT_EQ(s[0]->GetUniformName(), "u_strength");
  EXPECT_FALSE(s[0]->IsVisible());
  EXPECT_TRUE(s[0]->IsAffectDataOrgnization());
  EXPECT_FALSE(s[0]->IsAffectTimelineBlock());
  EXPECT_TRUE(s[0]->IsAffectGLCtrlGraph());
  EXPECT_EQ(s[0]->GetTimeReference(), REFERENCE_FILE_TIME);
  EXPECT_EQ(s[1]->GetName(), "u-2");
  EXPECT_TRUE(s[1]->IsVisible());
  EXPECT_DOUBLE_EQ(s[1]->GetDuration().Value(), 4000.0);

  auto shortForm = CreateSettingsFromOptions(options.raw, nullptr, TimeKey(4000.0));
  EXPECT_EQ(shortForm[0]->GetTimeReference(), REFERENCE_SOURCE_BLOCK_TIME);
}

TEST(SettingsFromOptionsTest, ASegmentSettingKeepsItsOwnCopyOfTheOptionsItems) {
  Options options;
  auto& o = options.Add<PluginOptionsSegments>(kOptionSegments, "align", true);
  o.mSelect = 1;
  o.mList = std::make_shared<std::vector<SegmentItem>>(2);
  (*o.mList)[1].title = "Right";
  auto setting = std::dynamic_pointer_cast<EffectSetting<Segments>>(options.Create()[0]);
  ASSERT_NE(setting, nullptr);  // constant, whatever "animate" says
  EXPECT_FALSE(setting->IsDynamic());

  Segments value = setting->GetValue(0.0);
  EXPECT_EQ(value.select, 1);
  EXPECT_EQ(value.ctype, 0);
  ASSERT_EQ(value.list->size(), 2u);
  EXPECT_EQ((*value.list)[1].title, "Right");
  (*o.mList)[1].title = "Left";  // the plug-in's record changes later
  value.list->push_back(SegmentItem());
  EXPECT_EQ((*setting->GetValue(0.0).list)[1].title, "Right");
  EXPECT_EQ(setting->GetValue(0.0).list->size(), 2u);
  EXPECT_TRUE(setting->IsDefault());
}

TEST(SettingsFromOptionsTest, PictureAndAudioOptionsMakeResourceReferences) {
  struct Case {
    int32_t kind;
    const char* fileType;
    int32_t mode;
  };
  const Case cases[] = {{kOptionPicture, "LOOP", 1}, {kOptionPicture, "keep", 3}, {kOptionPicture, "", 0},
                        {kOptionPicture, "Tile", 0}, {kOptionAudio, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileType);
    Options options;
    if (c.kind == kOptionPicture) {
      auto& o = options.Add<PluginOptionsPicture>(c.kind, "image", true);
      o.mPath = "/plugins/a/back.png";
      o.mFileType = c.fileType;
    } else {
      options.Add<PluginOptionsAudio>(c.kind, "sound").mPath = "/plugins/a/back.png";
    }
    auto setting = std::dynamic_pointer_cast<EffectSetting<SettingResource>>(options.Create()[0]);
    ASSERT_NE(setting, nullptr);
    const SettingResource value = setting->GetValue(0.0);
    EXPECT_EQ(value.path, "/plugins/a/back.png");
    EXPECT_EQ(value.type, c.mode);
    EXPECT_TRUE(value.decode);
    EXPECT_EQ(value.resource, nullptr);
    EXPECT_EQ(setting->GetValueType(), SETTING_VALUE_RESOURCE);
  }
}

TEST(SettingsFromOptionsTest, ANumberListSettingKeepsItsOwnCopyOfTheOptionsNumbers) {
  Options options;
  auto& o = options.Add<PluginOptionsIArray>(kOptionIArray, "weights");
  o.mValues = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{1, 2, 3});
  auto setting = std::dynamic_pointer_cast<EffectSetting<IntArray>>(options.Create()[0]);
  ASSERT_NE(setting, nullptr);

  IntArray value = setting->GetValue(0.0);
  value.list->push_back(4);  // changing a read value changes nothing else
  EXPECT_EQ(setting->GetValue(0.0).list->size(), 3u);
  EXPECT_TRUE(setting->IsDefault());
  EXPECT_TRUE(setting->SetValue(0.0, value));
  EXPECT_EQ(*o.mValues, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(setting->Reset());
  EXPECT_EQ(*setting->GetValue(0.0).list, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(setting->SetValue(0.0, IntArray(o.mValues)));  // equal numbers are no change
}

}  // namespace

namespace {

TEST(SettingsFromOptionsTest, PositionAndRectangleOptionsGiveTheirValueAndAllThreeBounds) {
  Options options;
  auto& pos = options.Add<PluginOptionsPos>(kOptionPos, "p");
  pos.mDefault = {0.25f, 0.75f};
  pos.mMin = {0.0f, 0.0f};
  pos.mMax = {1.0f, 1.0f};
  pos.mStep = {0.01f, 0.02f};
  auto& rect = options.Add<PluginOptionsRect>(kOptionRect, "r", true);
  rect.mDefault = {1.0f, 2.0f, 3.0f, 4.0f};
  rect.mMax = {0.0f, 0.0f, 5.0f, 6.0f};
  auto s = options.Create();
  ASSERT_EQ(s.size(), 2u);

  auto ps = std::dynamic_pointer_cast<EffectSetting<PixPos>>(s[0]);
  ASSERT_NE(ps, nullptr);
  EXPECT_FALSE(ps->IsDynamic());
  EXPECT_FLOAT_EQ(ps->GetValue(0.0).x, 0.25f);
  EXPECT_FLOAT_EQ(ps->GetValue(0.0).y, 0.75f);
  EXPECT_FLOAT_EQ(ps->MaxValue()->y, 1.0f);
  EXPECT_FLOAT_EQ(ps->Precision()->y, 0.02f);

  auto rs = std::dynamic_pointer_cast<LinearDynamicSetting<PixRect>>(s[1]);
  ASSERT_NE(rs, nullptr);
  const PixRect r = rs->GetDefaultValue();
  EXPECT_EQ((std::vector<float>{r.x, r.y, r.w, r.h}), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
  ASSERT_NE(rs->MinValue(), nullptr);
  ASSERT_NE(rs->Precision(), nullptr);
  EXPECT_FLOAT_EQ(rs->MaxValue()->h, 6.0f);
}

}  // namespace
