// Border and shadow layers: settings from their options, the record of the applied time,
// copies, and style presets that leave no key behind.
#include <gtest/gtest.h>

#include <memory>

#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextBorderEffect.h"
#include "TextEffect/TextPreset.h"
#include "TextEffect/TextShadowEffect.h"
#include "plugin_base/LinearDynamicSetting.h"

namespace {

// Every key and query time used below, up to 6000, falls inside this duration.
const TimeKey kTextLayerEffectsDuration(10000.0);

// Both constructor arguments are null, so a layer here stands alone, with no resource and no
// owner. The cast makes make_shared forward a MediaAttribute pointer instead of a plain nullptr.
template <typename E>
std::shared_ptr<E> TextLayerEffectsMake() {
  return std::make_shared<E>(nullptr, static_cast<MediaAttribute*>(nullptr));
}

}  // namespace

TEST(TextBorderEffect, SettingsRecordAndPreset) {
  PluginOptionsTitleBorder option;
  option.mColor = "#80FF0000";
  option.mSize = 7;
  option.mOffX = 1.5f;
  option.mOffY = -2.0f;
  option.mEnable = true;
  auto first = TextLayerEffectsMake<TextBorderEffect>();
  // The last argument is the layer's index. It ends up as the idx suffix of each setting's ID,
  // which keeps several layers of one item apart.
  first->initSettings(&option, kTextLayerEffectsDuration, 1);
  auto second = TextLayerEffectsMake<TextBorderEffect>();
  second->initSettings(&option, kTextLayerEffectsDuration, 2);
  auto seventh = TextLayerEffectsMake<TextBorderEffect>();
  seventh->initSettings(&option, kTextLayerEffectsDuration, 7);
  // An ASSERT, because the lines below index into the list: 0 is enable, 1 is colour, 2 is size.
  ASSERT_EQ(first->GetSettings().size(), 3u);
  EXPECT_EQ(first->GetSettings()[2]->GetId(), "border-size-option-acdea6d6a9b8-idx1");
  EXPECT_EQ(second->GetSettings()[0]->GetId(), "border-enable-option-7b92f50c0220-idx2");
  EXPECT_EQ(seventh->GetSettings()[1]->GetId(), "border-color-option-15e1e38c6296-idx7");
  // Both layers got the same option with mEnable true, so visibility differs by index alone.
  EXPECT_TRUE(first->IsVisible());
  EXPECT_FALSE(second->IsVisible());

  // The record keeps its start values until the first apply; the offset is the option's.
  EXPECT_EQ(first->Info().color, 0xFF000000u);
  EXPECT_EQ(first->Info().size, 2);
  EXPECT_EQ(first->Info().offset.x, 1.5f);
  EXPECT_EQ(first->Info().offset.y, -2.0f);
  // Applying copies the values at that time into the record. The colour string is alpha first:
  // #80FF0000 becomes 0x80FF0000.
  first->applyAtTime(TimeKey(0.0));
  EXPECT_EQ(first->Info().color, 0x80FF0000u);
  EXPECT_EQ(first->Info().size, 7);
  EXPECT_EQ(first->ColorAtTime(TimeKey(0.0)), 0x80FF0000u);

  auto enable = first->GetSetting<bool>(0);
  enable->SetValue(TimeKey(0.0), true);
  EXPECT_TRUE(first->isEnabled());

  auto clone = std::dynamic_pointer_cast<TextBorderEffect>(first->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  // applyAtTime was not called on the clone, so this colour can only have come over with the
  // copied record.
  EXPECT_EQ(clone->Info().color, 0x80FF0000u);
  EXPECT_EQ(clone->SizeAtTime(TimeKey(0.0)), 7);

  // Keys on the size would hide a preset written at time 0: the preset drops them.
  auto size = first->GetSetting<int>(2);
  // Without the preset's clean-up the size would be 40 from time 5000 on.
  size->SetKeyTime(TimeKey(0.0));
  size->SetKeyTime(TimeKey(5000.0));
  size->SetValue(TimeKey(5000.0), 40);
  first->ApplyPreset(false, "#FF00FF00", 12);
  EXPECT_FALSE(first->isEnabled());
  EXPECT_FALSE(size->HasKeyTime());
  // Time 6000 lies past the former key of 40, so reading 12 here proves that the key no longer
  // counts.
  EXPECT_EQ(first->SizeAtTime(TimeKey(6000.0)), 12);
  EXPECT_EQ(first->ColorAtTime(TimeKey(6000.0)), 0xFF00FF00u);
  EXPECT_EQ(first->ColorAtTime(TimeKey(0.0)), 0xFF00FF00u);

  // This layer never went through initSettings. The preset has to cope with an empty list and must
  // not create settings of its own.
  auto bare = TextLayerEffectsMake<TextBorderEffect>();
  bare->ApplyPreset(true, "#FF00FF00", 12);
  EXPECT_TRUE(bare->GetSettings().empty());
}

TEST(TextShadowEffect, SettingsOffsetsAndPreset) {
  PluginOptionsTitleShadow option;
  option.mColor = "#FF102030";
  // The fractions show the conversion: blur and strength are read back cut to whole numbers, 2.9
  // as 2 and 7.5 as 7, while the record keeps 7.5.
  option.mBlur = 2.9f;
  option.mExpand = 7.5f;
  option.mOffX = 3;
  option.mOffY = 4;
  option.mShadowType = 3;
  auto shadow = TextLayerEffectsMake<TextShadowEffect>();
  shadow->initSettings(&option, kTextLayerEffectsDuration, 1);
  ASSERT_EQ(shadow->GetSettings().size(), 6u);
  EXPECT_EQ(shadow->GetSettings()[5]->GetId(), "shadow-size-option-dflghk-idx1");
  EXPECT_EQ(shadow->BlurAtTime(TimeKey(0.0)), 2);
  EXPECT_EQ(shadow->StrengthAtTime(TimeKey(0.0)), 7);
  EXPECT_EQ(shadow->Info().strength, 7.5f);
  EXPECT_EQ(shadow->Info().type, 3);
  // The option's x and y are turned into distance and angle: 3 and 4 give a distance of 5 and
  // atan2(4, 3), about 53.13 degrees.
  Offset offset = shadow->OffsetAtTime(TimeKey(0.0));
  EXPECT_NEAR(offset.dist, 5.0f, 1e-5f);
  EXPECT_NEAR(offset.angle, 53.13f, 0.01f);

  // A negative y gives a negative angle; it is not wrapped to 306.87.
  option.mOffY = -4;
  auto below = TextLayerEffectsMake<TextShadowEffect>();
  below->initSettings(&option, kTextLayerEffectsDuration, 2);
  EXPECT_NEAR(below->OffsetAtTime(TimeKey(0.0)).angle, -53.13f, 0.01f);
  EXPECT_FALSE(below->IsVisible());

  // The record's offset: angle 0 points along +y, 90 along +x.
  struct Case {
    float angle;
    float x, y;
  } cases[] = {{0, 0, 10}, {90, 10, 0}, {180, 0, -10}};
  for (const Case& c : cases) {
    // With a distance of 10 the record holds x = 10 sin(angle) and y = 10 cos(angle), so 90
    // degrees gives (10, 0).
    shadow->SetPresetValues(0xFF000000u, 0, 10, c.angle, 0);
    shadow->applyAtTime(TimeKey(0.0));
    EXPECT_NEAR(shadow->Info().offset.x, c.x, 1e-4f) << c.angle;
    EXPECT_NEAR(shadow->Info().offset.y, c.y, 1e-4f) << c.angle;
  }
  // The type is not among the preset values, so it stays as the option set it.
  EXPECT_EQ(shadow->Info().type, 3);

  auto angle = shadow->GetSetting<Angle>(4);
  // The key of 45 at 4000 is what the preset's 30 would lose against if the keys stayed.
  angle->SetKeyTime(TimeKey(0.0));
  angle->SetKeyTime(TimeKey(4000.0));
  angle->SetValue(TimeKey(4000.0), Angle(45));
  // Blur and strength are cut here as well: 3.7 reads back as 3 and 9.9 as 9.
  shadow->ApplyPreset(true, "#FF445566", 3.7f, 8, 30, 9.9f);
  EXPECT_FALSE(angle->HasKeyTime());
  EXPECT_EQ(shadow->OffsetAtTime(TimeKey(4000.0)).angle, 30.0f);
  EXPECT_EQ(shadow->BlurAtTime(TimeKey(0.0)), 3);
  EXPECT_EQ(shadow->StrengthAtTime(TimeKey(0.0)), 9);
  EXPECT_EQ(shadow->ColorAtTime(TimeKey(0.0)), 0xFF445566u);
  EXPECT_TRUE(shadow->isEnabled());

  auto clone = std::dynamic_pointer_cast<TextShadowEffect>(shadow->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Info().type, 3);
  EXPECT_EQ(clone->BlurAtTime(TimeKey(0.0)), 3);
}

TEST(TextLayerPresets, PresetRecordsReachTheLayers) {
  auto border = TextLayerEffectsMake<TextBorderEffect>();
  PluginOptionsTitleBorder option;
  border->initSettings(&option, kTextLayerEffectsDuration, 1);
  TextPresetBorder part;
  part.Set(false, 9, "#FF010203");
  border->ApplyPreset(&part, TimeKey(0.0));
  EXPECT_FALSE(border->isEnabled());
  EXPECT_EQ(border->SizeAtTime(TimeKey(0.0)), 9);
  EXPECT_EQ(border->ColorAtTime(TimeKey(0.0)), 0xFF010203u);
  // A null preset is accepted and changes nothing, so the size stays 9.
  border->ApplyPreset(nullptr, TimeKey(0.0));
  EXPECT_EQ(border->SizeAtTime(TimeKey(0.0)), 9);

  auto shadow = TextLayerEffectsMake<TextShadowEffect>();
  PluginOptionsTitleShadow shadowOption;
  shadow->initSettings(&shadowOption, kTextLayerEffectsDuration, 1);
  TextPresetShadow shadowPart;
  // The arguments are enable, colour, blur, distance, angle and strength; 4.5 and 3.9 read back as
  // 4 and 3.
  shadowPart.Set(true, "#80FFFFFF", 4.5f, 12, 45, 3.9f);
  shadow->ApplyPreset(&shadowPart, TimeKey(0.0));
  EXPECT_EQ(shadow->BlurAtTime(TimeKey(0.0)), 4);
  EXPECT_EQ(shadow->StrengthAtTime(TimeKey(0.0)), 3);
  EXPECT_EQ(shadow->OffsetAtTime(TimeKey(0.0)).dist, 12.0f);
  EXPECT_EQ(shadow->ColorAtTime(TimeKey(0.0)), 0x80FFFFFFu);
}
