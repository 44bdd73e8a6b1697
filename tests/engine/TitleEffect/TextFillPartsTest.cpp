// Colour layer and background settings: what their options give, style presets, the values a
// background draws from and its rectangle geometry.
#include <gtest/gtest.h>

#include <memory>

#include "PluginManager/PluginTitleOptions.h"
#include "TextEffect/TextBkgrdEffect.h"
#include "TextEffect/TextCharEffect.h"
#include "plugin_base/TitleSettings.h"

namespace {

const TimeKey kTextFillPartsDuration(10000.0);
const TimeKey textFillPartsT0(0.0);

template <typename E>
std::shared_ptr<E> Make() {
  // The cast gives the null owner a real pointer type, since make_shared would otherwise forward
  // it as a plain nullptr.
  return std::make_shared<E>(nullptr, static_cast<MediaAttribute*>(nullptr));
}

}  // namespace

TEST(TextCharEffect, FollowAndPatternLayers) {
  PluginOptionsTitleColors main;
  // A main layer has no colours of its own: it gets no settings and takes its look from the
  // characters through applyBaseChars.
  main.mMain = true;
  auto follow = Make<TextCharEffect>();
  follow->initSettings(&main, kTextFillPartsDuration, 1);
  EXPECT_TRUE(follow->GetSettings().empty());
  EXPECT_TRUE(follow->followsBaseChars());
  EXPECT_TRUE(follow->IsVisible());
  // Applying a time finds no setting to read here and must not end the following.
  follow->applyAtTime(textFillPartsT0);
  EXPECT_TRUE(follow->followsBaseChars());
  TitleData chars;
  chars.ctype = 1;
  chars.angle = 90;
  chars.gradient = {{0xFF000000u, 0}, {0xFFFFFFFFu, 1}};
  // Colour type, angle and gradient of the characters become the kind, angle and stops of the
  // layer's fill record.
  follow->applyBaseChars(chars, "");
  EXPECT_EQ(follow->Info().kind, 1);
  EXPECT_EQ(follow->Info().angle, 90.0f);
  EXPECT_EQ(follow->Info().stops.size(), 2u);

  PluginOptionsTitleColors option;
  option.mColorType = 1;
  option.mGradient = "[#FFFF0000-0,#FF00FF00-1]";
  option.mExpand = 3;
  option.mOffX = 3;
  option.mOffY = 2;
  auto pattern = Make<TextCharEffect>();
  // The last argument is the layer's index and ends up in the setting id as "-idx2", which keeps
  // the ids of several layers apart.
  pattern->initSettings(&option, kTextFillPartsDuration, 2);
  ASSERT_EQ(pattern->GetSettings().size(), 1u);
  EXPECT_EQ(pattern->GetSettings()[0]->GetId(), "char-color-option-9b4233eadde9-idx2");
  EXPECT_FALSE(pattern->IsVisible());
  EXPECT_FALSE(pattern->followsBaseChars());
  // The expand value of the option becomes the stroke width, and the two offsets are passed on
  // unchanged.
  EXPECT_EQ(pattern->Info().strokeWidth, 3.0f);
  EXPECT_EQ(pattern->Info().offset.x, 3.0f);
  EXPECT_EQ(pattern->Info().offset.y, 2.0f);
  EXPECT_EQ(pattern->PatternAtTime(textFillPartsT0).ctype, 1);

  // A preset lasts past the next frame: it is kept in the pattern setting.
  pattern->ApplyPreset(0, "[#FF0000FF-0,#FF000000-1]", 45);
  // Applying a time fills the record from the pattern setting again, so values written to the
  // record alone would be lost at this point.
  pattern->applyAtTime(textFillPartsT0);
  EXPECT_EQ(pattern->Info().kind, 0);
  EXPECT_EQ(pattern->Info().angle, 45.0f);
  ASSERT_EQ(pattern->Info().stops.size(), 2u);
  EXPECT_EQ(pattern->Info().stops[0].colour, 0xFF0000FFu);

  // The clone carries both the record, with its stroke width of 3, and the pattern setting, with
  // the angle 45 from the preset.
  auto clone = std::dynamic_pointer_cast<TextCharEffect>(pattern->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->Info().strokeWidth, 3.0f);
  EXPECT_EQ(clone->PatternAtTime(textFillPartsT0).angle, 45.0f);
}

TEST(TextBkgrdEffect, SettingsFromTheOptionOrTheirDefaults) {
  auto none = Make<TextBkgrdEffect>();
  // Without an option the background still gets its ten settings with defaults, but it stays
  // disabled; passing an option, as below, enables it.
  none->initSettings(nullptr, kTextFillPartsDuration, 0);
  ASSERT_EQ(none->GetSettings().size(), 10u);
  EXPECT_FALSE(none->isEnabled());
  TitleColor colour = none->ColorAtTime(textFillPartsT0);
  EXPECT_EQ(colour.ctype, 0);
  EXPECT_EQ(colour.color, 0xFFFFFFFFu);
  EXPECT_EQ(colour.gradient.size(), 2u);
  EXPECT_EQ(none->ImagePathAtTime(textFillPartsT0), "");
  EXPECT_FALSE(none->UsingImageAtTime(textFillPartsT0));
  EXPECT_EQ(none->RadiusAtTime(textFillPartsT0), 50.0f);
  EXPECT_EQ(none->ScaleAtTime(textFillPartsT0).scalex, 1.0f);
  EXPECT_EQ(none->OffsetAtTime(textFillPartsT0).dist, 0.0f);
  EXPECT_EQ(none->GetSetting<TitleColor>(1)->GetValueType(), 26);

  PluginOptionsTitleBkgrd option;
  // The two offsets are stored as a distance and an angle: 3 and 4 give a length of 5 and atan(4 /
  // 3) = 53.13 degrees.
  option.mOffX = 3;
  option.mOffY = 4;
  option.mGradient = "[#FF123456-0.5]";
  option.mColorType = 1;
  option.mImage = "/pictures/back.png";
  auto with = Make<TextBkgrdEffect>();
  with->initSettings(&option, kTextFillPartsDuration, 0);
  EXPECT_TRUE(with->isEnabled());
  EXPECT_NEAR(with->OffsetAtTime(textFillPartsT0).dist, 5.0f, 1e-5f);
  EXPECT_NEAR(with->OffsetAtTime(textFillPartsT0).angle, 53.13f, 0.01f);
  // One stop is not enough for a gradient, so the default with two stops takes its place.
  EXPECT_EQ(with->ColorAtTime(textFillPartsT0).gradient.size(), 2u);
  EXPECT_EQ(with->ImagePathAtTime(textFillPartsT0), "/pictures/back.png");

  TextBkgrdValues values;
  // While the image is in use, the values to draw from report colour type 2. Switching it off
  // brings back the 1 from the option, so the stored colour type was not overwritten.
  with->SetUsingImageAtTime(true, textFillPartsT0);
  with->ValuesAtTime(values, textFillPartsT0);
  EXPECT_EQ(values.colour.ctype, 2);
  with->SetUsingImageAtTime(false, textFillPartsT0);
  with->ValuesAtTime(values, textFillPartsT0);
  EXPECT_EQ(values.colour.ctype, 1);

  // A setting resource holds more than its path. Changing the path must keep the other fields, so
  // they are compared before and after.
  SettingResource before = with->GetSetting<SettingResource>(2)->GetValue(textFillPartsT0);
  with->SetImagePathAtTime("/pictures/other.png", textFillPartsT0);
  SettingResource after = with->GetSetting<SettingResource>(2)->GetValue(textFillPartsT0);
  EXPECT_EQ(after.path, "/pictures/other.png");
  EXPECT_EQ(after.supported, before.supported);
  EXPECT_EQ(after.decode, before.decode);
}

TEST(TextBkgrdEffect, PresetsSwitchAndWrite) {
  auto b = Make<TextBkgrdEffect>();
  b->initSettings(nullptr, kTextFillPartsDuration, 0);
  // Switched on before the preset is applied, to show further down that a preset leaves this
  // switch alone even though it writes an image path.
  b->SetUsingImageAtTime(true, textFillPartsT0);
  TextBkgrdPresetPart part;
  // This flag decides whether applying the preset enables or disables the background; the second
  // call below turns it off again.
  part.affecting = true;
  part.btype = 1;
  part.color = "#FF112233";
  part.gradient = "";
  part.image = "p.png";
  part.radius = 7;
  part.scaleX = 2;
  part.scaleY = 0.5f;
  part.distance = 10;
  part.offsetAngle = 90;
  b->ApplyPreset(&part, textFillPartsT0);
  EXPECT_TRUE(b->isEnabled());
  TitleColor colour = b->ColorAtTime(textFillPartsT0);
  EXPECT_EQ(colour.ctype, 1);
  EXPECT_EQ(colour.color, 0xFF112233u);
  EXPECT_TRUE(colour.gradient.empty());  // an empty preset gradient stays empty
  EXPECT_EQ(b->ImagePathAtTime(textFillPartsT0), "p.png");
  EXPECT_EQ(b->RadiusAtTime(textFillPartsT0), 7.0f);
  EXPECT_EQ(b->OffsetAtTime(textFillPartsT0).angle, 90.0f);
  EXPECT_TRUE(b->UsingImageAtTime(textFillPartsT0));
  part.affecting = false;
  b->ApplyPreset(&part, textFillPartsT0);
  EXPECT_FALSE(b->isEnabled());
  // The cast gives the null argument its type. A null preset must not be read through, and the
  // background stays disabled.
  b->ApplyPreset(static_cast<TextBkgrdPresetPart*>(nullptr), textFillPartsT0);
  EXPECT_FALSE(b->isEnabled());
}

TEST(TextBkgrdEffect, RectangleScalesAndTurnsItsOffset) {
  // The centre of this rectangle is (60, 45), the point that scaling keeps in place.
  const canvas::RectF base = canvas::RectF::XYWH(10, 20, 100, 50);
  struct Case {
    float w, h, distance, angle, phi;
    double left, top, width, height;
  } cases[] = {
      {1, 1, 0, 77, 0, 10, 20, 100, 50},        {2, 0.5f, 0, 0, 0, -40, 32.5, 200, 25},
      {1, 1, 10, 90, 0, 20, 20, 100, 50},       {1, 1, 10, 0, 0, 10, 10, 100, 50},
      {1, 1, 10, 0, 90, 20, 20, 100, 50},       {1, 1, 10, 180, 0, 10, 30, 100, 50},
  };
  for (const Case& c : cases) {
    TextBkgrdValues v;
    v.widthScale = c.w;
    v.heightScale = c.h;
    v.offsetDistance = c.distance;
    v.offsetAngle = c.angle;
    // Offset angle 0 points up, 90 right and 180 down, and phi is added to it: angle 0 with phi 90
    // moves the rectangle right by 10, just like angle 90 with phi 0.
    const canvas::RectF r = TextBkgrdEffect::ScaledOffsetRect(base, v, c.phi);
    EXPECT_NEAR(r.left, c.left, 1e-3) << c.angle << " " << c.phi;
    EXPECT_NEAR(r.top, c.top, 1e-3) << c.angle << " " << c.phi;
    EXPECT_NEAR(r.Width(), c.width, 1e-3);
    EXPECT_NEAR(r.Height(), c.height, 1e-3);
  }
}
