#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoEffect.h"
#include "Base/BVException.h"
#include "Decoder/AudioFrame.h"
#include "Decoder/VideoFrame.h"
#include "OpenGL/GLController/SimpleCropperResource.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettingsResource.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "plugin_base/EffectSetting.h"

namespace {

class FrameTestResource;

// The smallest effect built on the module's frame: one int setting, the picture handed on.
class FrameTestEffect : public VideoEffect {
 public:
  FrameTestEffect(const BlockEffectTimes& times, std::shared_ptr<FrameTestResource> resource, MediaAttribute* owner);

  std::shared_ptr<Effect> Clone(MediaAttribute* owner) override {
    return CloneBlockEffect<FrameTestEffect, FrameTestResource>(*this, owner);
  }
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo>,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override {
    return FirstInputFrame(frames);
  }

  const BlockEffectTimes& Times() const { return times_; }
  std::shared_ptr<EffectSetting<int>> Strength() { return GetSetting<int>(strengthIndex_); }

 private:
  uint8_t strengthIndex_ = 0;
  BlockEffectTimes times_;
};

class FrameTestResource : public VideoBlockBaseEffectResource {
 public:
  FrameTestResource() {
    SetLoaded(false);
    SetType(ResourceType::EFFECT);
    SetUUID("FrameTest");
    SetTitle("FrameTest");
  }
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override {
    return CreateBlockEffect<FrameTestEffect, FrameTestResource>(*this, blockDuration);
  }
};

FrameTestEffect::FrameTestEffect(const BlockEffectTimes& times, std::shared_ptr<FrameTestResource> resource,
                                 MediaAttribute* owner)
    : VideoEffect(std::move(resource), owner), times_(times) {
  const SettingTimeFrame frame = SettingTimeFrameOf(times_);
  auto strength = std::make_shared<EffectSetting<int>>(frame.reference, frame.duration, 3, nullptr, nullptr, nullptr,
                                                       this);
  strengthIndex_ = static_cast<uint8_t>(AddSetting(strength));
  strength->SetBaseInfo("strength", "Strength", "");
}

// A block whose speed curve and durations a test chooses.
class VideoBlockBaseEffectTestBlockDuration : public BlockDuration {
 public:
  VideoBlockBaseEffectTestBlockDuration(bool curve, double defaultMs, double playMs)
      : BlockDuration(TimeKey(defaultMs), false, nullptr), curve_(curve), playMs_(playMs) {}
  bool HasCurveSpeed() override { return curve_; }
  TimeKey GetPlayDuration() override { return TimeKey(playMs_); }

 private:
  bool curve_;
  double playMs_;
};

TEST(VideoBlockBaseEffectTest, SettingsFollowTheBlocksSpeedCurve) {
  auto resource = std::make_shared<FrameTestResource>();
  struct Case {
    const char* name;
    bool curve;
    TIME_REFERENCE reference;
    double first, duration;
  };
  for (const Case& c : {Case{"no speed curve", false, REFERENCE_SOURCE_BLOCK_TIME, 0.0, 6000.0},
                        Case{"speed curve", true, REFERENCE_FILE_TIME, 9000.0, 9000.0}}) {
    auto effect = std::dynamic_pointer_cast<FrameTestEffect>(
        resource->CreateEffect(std::make_shared<VideoBlockBaseEffectTestBlockDuration>(c.curve, 9000.0, 6000.0)));
    ASSERT_NE(effect, nullptr) << c.name;
    EXPECT_EQ(effect->Times().first, c.first) << c.name;
    EXPECT_EQ(effect->Times().second, 6000.0) << c.name;
    EXPECT_EQ(effect->Strength()->GetTimeReference(), c.reference) << c.name;
    EXPECT_EQ(effect->Strength()->GetDuration(), c.duration) << c.name;
    EXPECT_EQ(effect->GetResource(), resource) << c.name;
    EXPECT_EQ(effect->GetParentAttribute(), nullptr) << c.name;
  }

  // A resource not held by a shared pointer still makes an effect, without a resource.
  FrameTestResource loose;
  auto orphan = loose.CreateEffect(std::make_shared<VideoBlockBaseEffectTestBlockDuration>(false, 9000.0, 6000.0));
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->GetResource(), nullptr);

  try {
    resource->CreateEffect(nullptr);
    ADD_FAILURE() << "no duration object was accepted";
  } catch (const BVException& e) {
    EXPECT_NE(std::string(e.what()).find("needs the block's duration"), std::string::npos) << e.what();
  }
}

TEST(VideoBlockBaseEffectTest, CloneKeepsTimesResourceAndValues) {
  auto resource = std::make_shared<FrameTestResource>();
  auto effect = std::dynamic_pointer_cast<FrameTestEffect>(
      resource->CreateEffect(std::make_shared<VideoBlockBaseEffectTestBlockDuration>(true, 9000.0, 6000.0)));
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->Strength()->SetValue(TimeKey(0.0), 42));
  auto copy = std::dynamic_pointer_cast<FrameTestEffect>(effect->Clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, effect);
  EXPECT_EQ(copy->Times().first, 9000.0);
  EXPECT_EQ(copy->Times().second, 6000.0);
  EXPECT_EQ(copy->GetResource(), resource);
  EXPECT_EQ(copy->Strength()->GetValue(TimeKey(0.0)), 42);
  EXPECT_EQ(copy->Strength()->GetTimeReference(), REFERENCE_FILE_TIME);
}

TEST(VideoBlockBaseEffectTest, PassingThroughHandsOnTheFirstVideoFrame) {
  auto resource = std::make_shared<FrameTestResource>();
  auto effect = resource->CreateEffect(std::make_shared<VideoBlockBaseEffectTestBlockDuration>(false, 9000.0, 6000.0));
  auto info = std::make_shared<UniversalInfo>(nullptr, PairF(64, 48));
  auto picture = std::make_shared<VideoFrame>();
  EXPECT_EQ(effect->Render(info, {}), nullptr);
  EXPECT_EQ(effect->Render(info, {picture, std::make_shared<VideoFrame>()}), picture);
  EXPECT_EQ(effect->Render(info, {std::make_shared<AudioFrame>(), picture}), nullptr);
}

TEST(VideoBlockBaseEffectTest, FilterTimeByTimeReference) {
  UniversalInfo info(nullptr, PairF(64, 48));
  info.times[1] = 1000.0;  // file time
  info.times[2] = 2000.0;  // source-block time
  info.times[3] = 3000.0;  // default
  EXPECT_EQ(info.FilterTime(REFERENCE_FILE_TIME), 1000.0);
  EXPECT_EQ(info.FilterTime(REFERENCE_SOURCE_BLOCK_TIME), 2000.0);
  EXPECT_EQ(info.FilterTime(static_cast<TIME_REFERENCE>(7)), 2000.0);

  auto resource = std::make_shared<FrameTestResource>();
  auto sourceBlock = std::dynamic_pointer_cast<FrameTestEffect>(
      resource->CreateEffect(std::make_shared<VideoBlockBaseEffectTestBlockDuration>(false, 9000.0, 6000.0)));
  auto file = std::dynamic_pointer_cast<FrameTestEffect>(
      resource->CreateEffect(std::make_shared<VideoBlockBaseEffectTestBlockDuration>(true, 9000.0, 6000.0)));
  EXPECT_EQ(info.FilterTime(std::shared_ptr<EffectSettingBase>()), 3000.0);
  EXPECT_EQ(info.FilterTime(std::shared_ptr<EffectSettingBase>(file->Strength())), 1000.0);
  EXPECT_EQ(info.FilterTime(std::shared_ptr<EffectSettingBase>(sourceBlock->Strength())), 2000.0);
}

TEST(VideoBlockBaseEffectTest, ModuleResourcesDescribeTheirEffectTypeOnly) {
  struct Case {
    std::function<std::shared_ptr<VideoBlockBaseEffectResource>()> make;
    const char* uuid;
  };
  const Case cases[] = {
      {[] { return std::make_shared<ColorEditorResource>(); }, "ColorEditor"},
      {[] { return std::make_shared<VideoSettingsResource>(); }, "VideoSettings"},
      {[] { return std::make_shared<SimpleCropperResource>(); }, "SimpleCropper"},
      {[] { return std::make_shared<VideoEnhancerSREffectResource>(); }, "VideoEnhancerSREffect"},
      {[] { return std::make_shared<VideoFrameInterpolationResource>(); }, "VideoFrameInterpolation"},
      {[] { return std::make_shared<InverseTMResource>(); }, "InverseTM"},
      {[] { return std::make_shared<FrameTestResource>(); }, "FrameTest"},
  };
  for (const Case& c : cases) {
    auto resource = c.make();
    auto again = c.make();
    EXPECT_EQ(resource->UUIDRef(), c.uuid);
    EXPECT_EQ(again->UUIDRef(), c.uuid) << "every resource of an effect carries its name";
    EXPECT_EQ(resource->TitleRef(), c.uuid);
    EXPECT_EQ(resource->TypeRef(), ResourceType::EFFECT) << c.uuid;
    EXPECT_FALSE(resource->IsLoaded()) << c.uuid;
    EXPECT_FALSE(resource->Init("/tmp")) << c.uuid;
    rapidjson::Document doc;
    EXPECT_TRUE(resource->Serialize(doc).IsNull()) << c.uuid;
    rapidjson::Document other;
    other.Parse(R"({"uuid": "Other", "title": "Other"})");
    resource->Unserialize(other);
    EXPECT_EQ(resource->UUIDRef(), c.uuid) << "nothing is read back";
  }
}

}  // namespace
