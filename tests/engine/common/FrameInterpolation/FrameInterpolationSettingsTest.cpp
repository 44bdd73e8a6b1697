// The frame-interpolation effect's settings: JSON form, cache key object, copy, init and reset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Attribute/Effect.h"
#include "Base/BVException.h"
#include "Decoder/EffectResource.h"
#include "FrameInterpolationTestSupport.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"

namespace {

// RapidJSON iterates members in the order they were added, so the returned list also pins the
// order, which its own object equality ignores.
std::vector<std::string> MemberNames(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) names.emplace_back(it->name.GetString());
  return names;
}

TEST(FrameInterpolationSettingsTest, NewEffectSerialisesItsTwelveMembersInOrder) {
  auto effect = fi_test::NewEffect();
  ASSERT_NE(effect, nullptr);
  // Supplies the allocator for the serialised values, so it has to outlive both json and saved.
  rapidjson::Document doc;
  rapidjson::Value json = effect->Serialize(doc);
  EXPECT_EQ(MemberNames(json),
            (std::vector<std::string>{"enable", "SlowMotion", "TargetFps", "SlowMotionRatio", "SkipTransitions",
                                      "SSIMThreshold", "UseFP16", "Style", "InputSizeX", "InputSizeY", "OutputSizeX",
                                      "OutputSizeY"}));
  EXPECT_FALSE(json["enable"].GetBool());
  EXPECT_FALSE(json["SlowMotion"].GetBool());
  EXPECT_EQ(json["SlowMotionRatio"].GetInt(), 2);
  EXPECT_TRUE(json["SkipTransitions"].GetBool());
  EXPECT_FLOAT_EQ(json["SSIMThreshold"].GetFloat(), 0.6f);
  EXPECT_FALSE(json["UseFP16"].GetBool());
  EXPECT_STREQ(json["Style"].GetString(), "flownet");
  // The sizes stay 0 until Init sets them.
  for (const char* size : {"InputSizeX", "InputSizeY", "OutputSizeX", "OutputSizeY"}) EXPECT_EQ(json[size].GetInt(), 0);

  // Round trip through another effect, and a partial object changes only what it names.
  effect->SetEnabled(true);
  effect->SetSlowMotionRatio(4);
  effect->SetTargetFps(Rational(59.94));
  effect->SetSSIMThreshold(0.4f);
  PairF size(1280.0, 720.0);
  effect->Init(size);
  rapidjson::Value saved = effect->Serialize(doc);
  // This effect never runs Init, so the sizes checked below can come from the JSON alone.
  auto restored = fi_test::NewEffect();
  restored->Unserialize(saved);
  EXPECT_TRUE(restored->IsEnabled());
  EXPECT_EQ(restored->GetSlowMotionRatio(), 4);
  // The rate passes through Rational and JSON and back, hence a tolerance instead of exact
  // equality.
  EXPECT_NEAR(restored->GetTargetFps().ToValueKey().Value(), 59.94, 1e-3);
  EXPECT_FLOAT_EQ(restored->GetSSIMThreshold(), 0.4f);
  EXPECT_EQ(restored->GetInputSize(), PairF(1280.0, 720.0));
  EXPECT_EQ(restored->GetOutputSize(), PairF(1280.0, 720.0));

  rapidjson::Document partial;
  partial.Parse(R"({"SlowMotion": true})");
  restored->Unserialize(partial);
  EXPECT_TRUE(restored->IsSlowMotion());
  EXPECT_TRUE(restored->IsEnabled());
  EXPECT_EQ(restored->GetSlowMotionRatio(), 4);
  EXPECT_EQ(restored->GetInputSize(), PairF(1280.0, 720.0));

  // A mistyped member is refused as a whole: nothing of the object is taken.
  rapidjson::Document mistyped;
  // SlowMotion is valid and stands before the mistyped ratio. Were members applied as they are
  // read, it would already be off when the exception comes, so the checks after the throw show
  // that types are verified first.
  mistyped.Parse(R"({"SlowMotion": false, "SlowMotionRatio": "four"})");
  EXPECT_THROW(restored->Unserialize(mistyped), BVException);
  EXPECT_TRUE(restored->IsSlowMotion());
  EXPECT_EQ(restored->GetSlowMotionRatio(), 4);
}

TEST(FrameInterpolationSettingsTest, KeyObjectHoldsWhatDecidesTheOutput) {
  struct Case {
    const char* name;
    bool enabled;
    bool slowMotion;
    const char* expected;
  };
  // The key carries the ratio in slow motion and the target rate otherwise, so changing the one
  // not in use does not change the key. A disabled effect writes fixed values, a target rate of -1
  // among them, even though every setter below has been called.
  const Case cases[] = {
      {"slow motion", true, true,
       R"({"enable":true,"SlowMotion":true,"SlowMotionRatio":4,"SkipTransitions":false,"SSIMThreshold":0.5,)"
       R"("UseFP16":true,"Style":"flownet"})"},
      {"frame rate", true, false,
       R"({"enable":true,"SlowMotion":false,"TargetFps":50.0,"SkipTransitions":false,"SSIMThreshold":0.5,)"
       R"("UseFP16":true,"Style":"flownet"})"},
      {"disabled: one key whatever the settings", false, true,
       R"({"enable":false,"SlowMotion":false,"TargetFps":-1,"SkipTransitions":true,"SSIMThreshold":0.6,)"
       R"("UseFP16":false,"Style":"flownet"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto effect = fi_test::NewEffect();
    effect->SetEnabled(c.enabled);
    effect->SetSlowMotion(c.slowMotion);
    // The settings from here on are the same in all cases and differ from the defaults, so the
    // keys can differ through the two flags alone.
    effect->SetSlowMotionRatio(4);
    effect->SetTargetFps(Rational(50.0));
    effect->SetSkipTransitions(false);
    effect->SetSSIMThreshold(0.5f);
    effect->SetUseFP16(true);
    PairF size(640.0, 480.0);
    // Gives the effect non-zero sizes; the expected keys have no size members, so these must not
    // leak in.
    effect->Init(size);
    rapidjson::Document doc;
    rapidjson::Value key = effect->SerializeValue(doc);
    rapidjson::Document expected;
    expected.Parse(c.expected);
    // RapidJSON compares numbers by value as doubles, so the disabled threshold has to be stored
    // as 0.6 itself; the float 0.6f widened to double would not be equal.
    EXPECT_EQ(key, expected);
  }
}

TEST(FrameInterpolationSettingsTest, InitResetCopyAndTheFixedAnswers) {
  auto effect = fi_test::NewEffect();
  PairF huge(7680.0, 4320.0);
  EXPECT_TRUE(effect->Init(huge));
  // Init writes the reduced size back to its argument and keeps the aspect ratio: 4096 / 7680 =
  // 0.5333, and 4320 times that is 2304.
  EXPECT_EQ(huge, PairF(4096.0, 2304.0));
  EXPECT_EQ(effect->GetInputSize(), huge);
  EXPECT_EQ(effect->GetOutputSize(), huge);

  PairF hd(1920.0, 1080.0);
  effect->Init(hd);
  // Each side is rounded up to a multiple of 128: 1920 is 15 x 128 already, 1080 becomes 9 x 128 =
  // 1152. The input size itself stays unpadded, as the copy shows further down.
  EXPECT_EQ(effect->PaddedSize(), PairF(1920.0, 1152.0));

  effect->SetEnabled(true);
  EXPECT_TRUE(effect->IsEnabled(TimeKey(0.0)));
  EXPECT_FALSE(effect->IsActive(nullptr, TimeKey(0.0))) << "never run on a single frame";
  EXPECT_EQ(effect->CategoryName(), "video_frame_interpolation");
  EXPECT_EQ(effect->GetModelKey(), "video_frame_interpolation");

  // Copy takes the settings; an effect of another class is refused unchanged.
  effect->SetSlowMotion(true);
  // A style other than the default makes it visible that Clone carries it over and that Reset puts
  // it back.
  rapidjson::Document style;
  style.Parse(R"({"Style": "other"})");
  effect->Unserialize(style);
  auto copy = std::dynamic_pointer_cast<VideoFrameInterpolation>(effect->Clone(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsEnabled());
  EXPECT_TRUE(copy->IsSlowMotion());
  EXPECT_EQ(copy->GetStyle(), "other");
  EXPECT_EQ(copy->GetInputSize(), PairF(1920.0, 1080.0));

  class OtherEffect : public Effect {
   public:
    using Effect::Effect;
    std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
  };
  // Built on the same resource as the real effect, so the class is what Copy has to refuse it by.
  auto other = std::make_shared<OtherEffect>(effect->GetResource(), static_cast<MediaAttribute*>(nullptr));
  EXPECT_FALSE(copy->Copy(other));
  EXPECT_TRUE(copy->IsSlowMotion());

  // Reset prepares for the next run: model gone, fp16 on, sizes and style back; settings stay.
  EXPECT_TRUE(copy->Reset(nullptr));
  // Reset does not return to the state of a new effect, where fp16 is off.
  EXPECT_TRUE(copy->IsUseFP16());
  EXPECT_EQ(copy->GetInputSize(), PairF());
  EXPECT_EQ(copy->GetStyle(), "flownet");
  EXPECT_TRUE(copy->IsEnabled());
  EXPECT_TRUE(copy->IsSlowMotion());
  EXPECT_FALSE(copy->HasModels()) << "an enabled effect without a model is not ready";
  // Nothing is loaded in between: the enabled flag alone turns the answer of HasModels around.
  copy->SetEnabled(false);
  EXPECT_TRUE(copy->HasModels()) << "a disabled effect needs no model";
}

}  // namespace
