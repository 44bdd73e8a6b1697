/*
 * Checks the settings side of the Cropper, with no GL device: ratio presets, keyed ratios, JSON,
 * defaults, cloning and edits. Fixture ties a Cropper to a video attribute whose stream only
 * reports a size and rotation, which is what turns pixel values into stored fractions. Setters
 * such as SetLeft and SetRatio take pixels or a preset, refit the frame and write the insets at
 * the given time, returning whether something changed. The tests read the fractions back from the
 * individual settings. Time matters throughout, because once a setting has keys an edit creates or
 * changes a key instead of a constant.
 */
#include "VideoBlockBaseEffect/effects/Cropper/Cropper.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/VideoAttribute.h"
#include "Base/BVException.h"
#include "Decoder/VideoStream.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropRatio.h"
#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

namespace {

// Fills the inherited size and rotation fields directly, so the source can be measured without
// opening or decoding a file.
class CropperSizedStream : public VideoStream {
 public:
  CropperSizedStream(int width, int height, int rotation) {
    width_ = width;
    height_ = height;
    rotation_ = rotation;
  }
  bool IsAVStream() const override { return true; }
};

// A Cropper on a video attribute playing a stream of the given size.
struct Fixture {
  // The cropper is handed the attribute as a raw pointer. The members are declared in the order
  // resource, attribute, cropper, so the attribute exists before the cropper is built and is
  // released by the fixture after it.
  explicit Fixture(int width = 1920, int height = 1080, int rotation = 0)
      : resource(std::make_shared<CropperResource>()),
        attribute(std::make_shared<VideoAttribute>(nullptr, std::make_shared<CropperSizedStream>(width, height, rotation),
                                                   EffectList{})),
        cropper(std::make_shared<Cropper>(TimeKey(0.0), TimeKey(5000.0), resource, attribute.get())) {}

  // The order is left, right, top, bottom; the expected lists in the tests follow it.
  std::vector<double> Insets(const TimeKey& t) const {
    return {cropper->GetLeftSetting()->GetValue(t).Value(), cropper->GetRightSetting()->GetValue(t).Value(),
            cropper->GetTopSetting()->GetValue(t).Value(), cropper->GetBottomSetting()->GetValue(t).Value()};
  }

  std::shared_ptr<CropperResource> resource;
  std::shared_ptr<VideoAttribute> attribute;
  std::shared_ptr<Cropper> cropper;
};

void ExpectInsets(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what) {
  // A failed ASSERT leaves only this helper, which is enough to keep the loop from indexing past
  // the shorter list. The calling test carries on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " inset " << i;
}

TEST(CropRatioTest, PresetsTurnIntoAspectRatios) {
  const ValueKey source(1.5);
  struct Case {
    int ratio;
    double aspect;
  };
  // 0 means no fixed aspect. Preset 1 takes the aspect of the source, here 1.5, and numbers that
  // match no preset, such as 12 and -1, fall back to 0 and so behave as free.
  for (const Case& c : {Case{0, 0.0}, Case{1, 1.5}, Case{2, 16.0 / 9.0}, Case{3, 4.0 / 3.0}, Case{4, 1.0},
                        Case{5, 0.75}, Case{6, 0.5625}, Case{7, 1.85}, Case{8, 2.35}, Case{9, 0.6}, Case{12, 0.0},
                        Case{-1, 0.0}}) {
    EXPECT_DOUBLE_EQ(CropRatioToAspect(static_cast<CropRatio>(c.ratio), source).Value(), c.aspect) << c.ratio;
  }
}

TEST(CropRatioTest, BetweenKeysOfDifferentRatiosTheRatioIsFree) {
  auto shared = std::make_shared<CropRatioSetting>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), nullptr);
  CropRatioSetting& setting = *shared;
  // With neither a key nor a value set, the ratio reads as free.
  EXPECT_EQ(setting.GetValue(TimeKey(500.0)), CROP_RATIO_FREE);
  EXPECT_EQ(setting.GetValueType(), 31);
  // The key is created first and then given its value; the SetValue at the same time lands on that
  // key.
  setting.SetKeyTime(TimeKey(1000.0));
  setting.SetValue(TimeKey(1000.0), CROP_RATIO_16_9);
  setting.SetKeyTime(TimeKey(3000.0));
  setting.SetValue(TimeKey(3000.0), CROP_RATIO_4_3);
  struct Case {
    double time;
    CropRatio expected;
  };
  // Before the first key and after the last one the nearest key holds. At 2000 the neighbours are
  // 16:9 and 4:3, and as there is no preset between them the answer is free.
  for (const Case& c : {Case{0.0, CROP_RATIO_16_9}, Case{999.4, CROP_RATIO_16_9},
                        Case{1000.0, CROP_RATIO_16_9}, Case{2000.0, CROP_RATIO_FREE}, Case{3000.0, CROP_RATIO_4_3},
                        Case{5000.0, CROP_RATIO_4_3}}) {
    EXPECT_EQ(setting.GetValue(TimeKey(c.time)), c.expected) << c.time;
  }
  // A plain copy holds the earlier ratio instead.
  auto clone = std::dynamic_pointer_cast<EffectSetting<CropRatio>>(setting.Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetValue(TimeKey(2000.0)), CROP_RATIO_16_9);

  // Same ratio on both sides: held.
  setting.SetValue(TimeKey(3000.0), CROP_RATIO_16_9);
  EXPECT_EQ(setting.GetValue(TimeKey(2000.0)), CROP_RATIO_16_9);
}

TEST(CropRatioTest, JsonHoldsBareIntegersAndRefusesOtherKinds) {
  CropRatioSetting setting(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), nullptr);
  setting.SetBaseInfo("Crop_Ratio", "", "");
  // 12 matches no preset. It must survive saving and loading unchanged, and only counts as free
  // when converted into an aspect.
  setting.SetValue(TimeKey(0.0), static_cast<CropRatio>(12));
  rapidjson::Document doc;
  rapidjson::Value json = setting.Serialize(doc);
  ASSERT_TRUE(json.HasMember("EffectSetting") && json["EffectSetting"].HasMember("constantValue"));
  rapidjson::Value& constant = json["EffectSetting"]["constantValue"];
  // The value is written as a bare number, not wrapped in an object or a string.
  ASSERT_TRUE(constant.IsInt());
  EXPECT_EQ(constant.GetInt(), 12);

  CropRatioSetting read(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), nullptr);
  read.Unserialize(json);
  EXPECT_EQ(read.GetValue(TimeKey(0.0)), 12);
  EXPECT_DOUBLE_EQ(read.GetRatioValue(TimeKey(0.0), 1.5).Value(), 0.0);

  // A string or a fraction is no ratio: the load is refused as for a missing value, and the
  // setting keeps what it held.
  for (const char* bad : {"\"3\"", "2.5", "null"}) {
    rapidjson::Document broken;
    // A deep copy with its own allocator, so each bad value is planted in an intact document and
    // json stays good for the next round.
    broken.CopyFrom(json, broken.GetAllocator());
    rapidjson::Document value;
    value.Parse(bad);
    broken["EffectSetting"]["constantValue"].CopyFrom(value, broken.GetAllocator());
    try {
      read.Unserialize(broken);
      // Reached only if the load did not throw. Another exception type would not be caught below
      // and would fail the test as well.
      ADD_FAILURE() << bad << " was read";
    } catch (const SerializationException& e) {
      EXPECT_NE(std::string(e.what()).find("value lost key information"), std::string::npos) << e.what();
    }
    // The refused load must not leave the setting half read: 12 from the good load is still there.
    EXPECT_EQ(read.GetValue(TimeKey(0.0)), 12) << bad;
  }
}

TEST(CropperTest, ANewCropperHasEightDefaultSettings) {
  Fixture f;
  // The order is part of the check, since settings are compared with this list by index.
  const std::vector<std::string> ids = {"Crop_Enable", "Crop_Left",  "Crop_Right", "Crop_Top",
                                        "Crop_Bottom", "Crop_Ratio", "Crop_Mode",  "Crop_Rotate"};
  const auto settings = f.cropper->GetSettings();
  ASSERT_EQ(settings.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(settings[i]->GetId(), ids[i]);
    EXPECT_EQ(settings[i]->GetTimeReference(), REFERENCE_SOURCE_BLOCK_TIME) << ids[i];
  }
  EXPECT_TRUE(f.cropper->GetEnableSetting()->GetValue(TimeKey(0.0)));
  ExpectInsets(f.Insets(TimeKey(0.0)), {0, 0, 0, 0}, "new");
  EXPECT_EQ(f.cropper->GetRatioSetting()->GetValue(TimeKey(0.0)), CROP_RATIO_FREE);
  EXPECT_EQ(f.cropper->GetModeSetting()->GetValue(TimeKey(0.0)), 0);
  EXPECT_EQ(f.cropper->GetRotateSetting()->GetValue(TimeKey(0.0)).angle, 0.0f);
  EXPECT_EQ(f.cropper->GetRotateSetting()->GetValueType(), 29);
  EXPECT_TRUE(f.cropper->IsDefaultCrop());
  // Returns false because there is nothing to reset; after the left inset is changed below, the
  // same call returns true.
  EXPECT_FALSE(f.cropper->ResetCrop());
  EXPECT_EQ(f.cropper->GetGLCtrlName(), "GLCropCtrl");
  EXPECT_NE(f.cropper->GetCropRatioSetting(), nullptr);

  // Rotation, mode and switch are not part of the crop.
  f.cropper->GetRotateSetting()->SetValue(TimeKey(0.0), Angle(30.0f));
  f.cropper->GetModeSetting()->SetValue(TimeKey(0.0), 2);
  EXPECT_TRUE(f.cropper->IsDefaultCrop());
  f.cropper->GetLeftSetting()->SetValue(TimeKey(0.0), 0.2);
  EXPECT_FALSE(f.cropper->IsDefaultCrop());
  EXPECT_TRUE(f.cropper->ResetCrop());
  EXPECT_TRUE(f.cropper->IsDefaultCrop());
  // Resetting touches the crop only, so the rotation of 30 and mode 2 set above have to survive
  // it.
  EXPECT_EQ(f.cropper->GetRotateSetting()->GetValue(TimeKey(0.0)).angle, 30.0f);
  EXPECT_EQ(f.cropper->GetModeSetting()->GetValue(TimeKey(0.0)), 2);

  // A clone keeps timing, resource and values.
  f.cropper->GetTopSetting()->SetValue(TimeKey(0.0), 0.25);
  auto clone = std::dynamic_pointer_cast<Cropper>(f.cropper->Clone(f.attribute.get()));
  ASSERT_NE(clone, nullptr);
  EXPECT_DOUBLE_EQ(clone->GetTopSetting()->GetValue(TimeKey(0.0)).Value(), 0.25);
  EXPECT_DOUBLE_EQ(clone->GetBlockDuration().Value(), 5000.0);
  EXPECT_EQ(clone->GetResource(), f.cropper->GetResource());
}

TEST(CropperTest, TheResourceKeysSettingsToFileOrBlockTime) {
  auto resource = std::make_shared<CropperResource>();
  EXPECT_EQ(resource->UUIDRef(), "Cropper");
  EXPECT_EQ(resource->TypeRef(), ResourceType::EFFECT);
  struct Case {
    bool curve;
    TIME_REFERENCE reference;
  };
  // A duration created with the curve flag makes the settings count in file time; without it they
  // count in source block time.
  for (const Case& c : {Case{true, REFERENCE_FILE_TIME}, Case{false, REFERENCE_SOURCE_BLOCK_TIME}}) {
    std::shared_ptr<IBlockDuration> duration = BlockDuration::Create(TimeKey(4000.0), c.curve, nullptr);
    auto cropper = std::dynamic_pointer_cast<Cropper>(resource->CreateEffect(duration));
    ASSERT_NE(cropper, nullptr);
    EXPECT_EQ(cropper->GetLeftSetting()->GetTimeReference(), c.reference);
    EXPECT_EQ(cropper->GetResource(), resource);
  }
  // A missing duration is refused with an exception, not with a null effect.
  EXPECT_THROW(resource->CreateEffect(nullptr), BVException);
}

TEST(CropperTest, SourceSizeFollowsTheStreamRotation) {
  struct Case {
    int rotation;
    double width;
    double height;
  };
  // Quarter turns swap width and height, whatever the sign: -90 and 270 behave like 90. A half
  // turn leaves them alone.
  for (const Case& c : {Case{0, 1920, 1080}, Case{90, 1080, 1920}, Case{-90, 1080, 1920}, Case{180, 1920, 1080},
                        Case{270, 1080, 1920}}) {
    Fixture f(1920, 1080, c.rotation);
    PairF size;
    ASSERT_TRUE(f.cropper->Source(size));
    EXPECT_DOUBLE_EQ(size.x.Value(), c.width) << c.rotation;
    EXPECT_DOUBLE_EQ(size.y.Value(), c.height) << c.rotation;
  }
  Fixture rotated(1920, 1080, 90);
  rotated.cropper->SetRatio(TimeKey(0.0), CROP_RATIO_SOURCE);
  // The source preset uses the turned size: 1080 / 1920 = 0.5625 and not 1.7778.
  EXPECT_DOUBLE_EQ(rotated.cropper->GetAspectAt(TimeKey(0.0)).Value(), 0.5625);

  // Without an attribute nothing is measured and nothing changes.
  auto lone = std::make_shared<Cropper>(TimeKey(0.0), TimeKey(5000.0), std::make_shared<CropperResource>());
  PairF size;
  EXPECT_FALSE(lone->Source(size));
  EXPECT_FALSE(lone->SetLeft(TimeKey(0.0), 100.0));
  EXPECT_FALSE(lone->SetRatio(TimeKey(0.0), CROP_RATIO_1_1));
  EXPECT_DOUBLE_EQ(lone->GetLeft(TimeKey(0.0)).Value(), 0.0);
  EXPECT_TRUE(lone->IsDefaultCrop());
}

TEST(CropperTest, PixelInsetsClampAndReportChanges) {
  Fixture f;
  const TimeKey t(0.0);
  // 192 of 1920 pixels is stored as 0.1; GetLeft multiplies it back.
  EXPECT_TRUE(f.cropper->SetLeft(t, 192.0));
  EXPECT_DOUBLE_EQ(f.cropper->GetLeft(t).Value(), 192.0);
  EXPECT_FALSE(f.cropper->SetLeft(t, 192.0));
  // One pixel more is a change too: a typed value has no drag dead zone.
  EXPECT_TRUE(f.cropper->SetLeft(t, 193.0));
  EXPECT_DOUBLE_EQ(f.cropper->GetLeft(t).Value(), 193.0);
  // Clamped to 0, which still differs from 193 and so counts as a change. The -10 that follows
  // clamps to the same 0 and does not.
  EXPECT_TRUE(f.cropper->SetLeft(t, -50.0));
  EXPECT_DOUBLE_EQ(f.cropper->GetLeftSetting()->GetValue(t).Value(), 0.0);
  EXPECT_FALSE(f.cropper->SetLeft(t, -10.0));

  // Vertical insets divide by the height: 108 / 1080 = 0.1, while 384 / 1920 = 0.2 for the right
  // one.
  EXPECT_TRUE(f.cropper->SetTop(t, 108.0));
  EXPECT_TRUE(f.cropper->SetRight(t, 384.0));
  EXPECT_TRUE(f.cropper->SetBottom(t, 216.0));
  ExpectInsets(f.Insets(t), {0.0, 0.2, 0.1, 0.2}, "free insets");
  EXPECT_DOUBLE_EQ(f.cropper->GetBottom(t).Value(), 216.0);
  // An inset cannot pass its opposite.
  EXPECT_TRUE(f.cropper->SetLeft(t, 5000.0));
  ExpectInsets(f.Insets(t), {0.8, 0.2, 0.1, 0.2}, "left up to the right inset");

  // With a locked ratio the other insets follow the dragged edge.
  Fixture locked;
  ASSERT_TRUE(locked.cropper->SetRatio(t, CROP_RATIO_16_9));
  // 960 pixels halve the width. To stay 16:9 the height halves too, about the same centre, which
  // gives 0.25 at the top and at the bottom.
  ASSERT_TRUE(locked.cropper->SetRight(t, 960.0));
  ExpectInsets(locked.Insets(t), {0.0, 0.5, 0.25, 0.25}, "16:9 right");
}

TEST(CropperTest, EditsOnKeyedSettingsLandOnNewKeys) {
  Fixture f;
  auto left = f.cropper->GetLeftSetting();
  left->SetKeyTime(TimeKey(1000.0));
  left->SetKeyTime(TimeKey(3000.0));
  // The key at 1000 stays at 0, so halfway to 3000 the curve gives 0.05, or 96 pixels.
  left->SetValue(TimeKey(3000.0), 0.1);
  // 0.05 is the value in force there already.
  EXPECT_FALSE(f.cropper->SetLeft(TimeKey(2000.0), 96.0));
  ASSERT_TRUE(f.cropper->SetLeft(TimeKey(2000.0), 384.0));
  for (auto setting : f.cropper->GetSettings()) {
    const bool crop = setting->GetId() != "Crop_Enable" && setting->GetId() != "Crop_Mode" &&
                      setting->GetId() != "Crop_Rotate";
    // An edit puts a key on the four insets and the ratio together, so the frame at that time is
    // fixed as a whole. The switch, mode and rotation get none.
    EXPECT_EQ(setting->IsKeyTime(TimeKey(2000.0)), crop) << setting->GetId();
  }
  EXPECT_DOUBLE_EQ(left->GetValue(TimeKey(2000.0)).Value(), 0.2);
  // The new key at 2000 must not disturb the existing one at 3000.
  EXPECT_DOUBLE_EQ(left->GetValue(TimeKey(3000.0)).Value(), 0.1);

  EXPECT_FALSE(f.cropper->RemoveCropKeys(TimeKey(2500.0)));
  f.cropper->GetRightSetting()->SetKeyTime(TimeKey(2500.0));
  // A key on the right inset alone is not a crop key: the call refuses and leaves that key in
  // place. At 2000 all five settings have one, so there the removal succeeds.
  EXPECT_FALSE(f.cropper->RemoveCropKeys(TimeKey(2500.0)));
  EXPECT_TRUE(f.cropper->GetRightSetting()->IsKeyTime(TimeKey(2500.0)));
  EXPECT_TRUE(f.cropper->RemoveCropKeys(TimeKey(2000.0)));
  EXPECT_FALSE(f.cropper->GetRatioSetting()->IsKeyTime(TimeKey(2000.0)));
  // The left inset still has its 0.1 key at 3000, so removing one set of keys does not make the
  // crop default.
  EXPECT_FALSE(f.cropper->IsDefaultCrop());
}

TEST(CropperTest, RatioChangesRefitTheFrame) {
  struct Case {
    CropRatio ratio;
    std::vector<double> insets;
  };
  // A square as high as the source takes 1080 / 1920 = 0.5625 of the width, leaving 0.21875 on
  // each side. For 9:16 the width is 607.5 pixels, or 0.31640625, leaving 0.341796875.
  const Case cases[] = {{CROP_RATIO_1_1, {0.21875, 0.21875, 0.0, 0.0}},
                        {CROP_RATIO_9_16, {0.341796875, 0.341796875, 0.0, 0.0}},
                        {CROP_RATIO_16_9, {0.0, 0.0, 0.0, 0.0}},
                        {CROP_RATIO_FREE, {0.0, 0.0, 0.0, 0.0}}};
  for (const Case& c : cases) {
    Fixture f;
    const TimeKey t(0.0);
    // A new cropper is already free, so another ratio goes in first to make the switch to free a
    // real change. That refits the insets, which is why they are set back to 0 afterwards.
    if (c.ratio == CROP_RATIO_FREE) f.cropper->SetRatio(t, CROP_RATIO_4_3);
    f.cropper->GetLeftSetting()->SetValue(t, 0.0);
    f.cropper->GetRightSetting()->SetValue(t, 0.0);
    f.cropper->GetTopSetting()->SetValue(t, 0.0);
    f.cropper->GetBottomSetting()->SetValue(t, 0.0);
    // True for 16:9 as well, where the insets stay at 0: a different ratio alone counts as a
    // change. Setting it again does not.
    EXPECT_TRUE(f.cropper->SetRatio(t, c.ratio)) << c.ratio;
    ExpectInsets(f.Insets(t), c.insets, "ratio " + std::to_string(c.ratio));
    EXPECT_FALSE(f.cropper->SetRatio(t, c.ratio)) << c.ratio;
  }
}

TEST(CropperTest, IsInsideSourceTestsEachSide) {
  const PairF source(100.0, 50.0);
  // The arguments are centre, size and source size. A rectangle that exactly fills the source
  // counts as inside.
  EXPECT_TRUE(Cropper::IsInsideSource(PairF(50.0, 25.0), PairF(100.0, 50.0), source));
  // Each of the four failures crosses one side only: x from -10, x up to 110, y from -5 and y up
  // to 55, against a source of 100 by 50.
  EXPECT_FALSE(Cropper::IsInsideSource(PairF(40.0, 25.0), PairF(100.0, 50.0), source));
  EXPECT_FALSE(Cropper::IsInsideSource(PairF(60.0, 25.0), PairF(100.0, 50.0), source));
  EXPECT_FALSE(Cropper::IsInsideSource(PairF(50.0, 20.0), PairF(10.0, 50.0), source));
  EXPECT_FALSE(Cropper::IsInsideSource(PairF(50.0, 30.0), PairF(10.0, 50.0), source));
}

}  // namespace
