// Video effect defaults, the render record, transitions, and the frame helpers on a
// surfaceless GL context.

#include "Attribute/VideoEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/TransiTypeSetting.h"
#include "Attribute/UniversalInfo.h"
#include "Attribute/VideoTransition.h"
#include "Base/BVException.h"
#include "Decoder/AudioFrame.h"
#include "Decoder/VideoFrame.h"
#include "EffectTestKinds.h"
#include "MaskEffect/VideoMaskEffect.h"
#include "common/RenderTarget.h"
#include "engine/OpenGL/GLTestSupport.h"

namespace {

// Adds the Clone override that the tests need to any video effect base. The inherited constructors
// let make_shared pass the resource and the parent straight through.
template <typename Base>
class ClonableVideo : public Base {
 public:
  using Base::Base;
  // Base depends on the template parameter, so its members are reached through this->.
  // SharedFromThis needs the effect to be held by a shared_ptr already, so an effect on the stack
  // cannot be cloned.
  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override {
    auto copy = std::make_shared<ClonableVideo<Base>>(this->resource, parent);
    copy->Copy(this->SharedFromThis());
    return copy;
  }
};
using PlainVideoEffect = ClonableVideo<VideoEffect>;
using MaskEffect = ClonableVideo<VideoMaskEffect>;

class TestTransition : public VideoTransition {
 public:
  TestTransition(std::shared_ptr<EffectResource> resource, const TimeKey& duration)
      : VideoTransition(std::move(resource), duration, static_cast<MediaAttribute*>(nullptr)) {}
  // The clone is built with a duration of 1.0 whatever the source has, and Copy then brings over
  // the source's settings. The parent argument is ignored.
  std::shared_ptr<Effect> Clone(MediaAttribute*) override {
    auto copy = std::make_shared<TestTransition>(resource, TimeKey(1.0));
    copy->Copy(SharedFromThis());
    return copy;
  }
};

std::shared_ptr<EffectResource> Kind(const std::string& uuid) { return effecttest::MakeKind(uuid); }

}  // namespace

TEST(UniversalInfoTest, SizesFollowTheEffectSizeWhereTheViewsGiveNone) {
  struct Case {
    PairF effect, first, second;
    int canvasW, canvasH, firstW, firstH, secondW, secondH;
  };
  // A side of zero or less voids the whole pair. An effect width of 0 makes the canvas 0 by 0, and
  // the first view of (-1, 5) falls back to the effect size despite its usable height. Fractions
  // are cut off, not rounded: 1280.9 becomes 1280 and 33.7 becomes 33.
  const std::vector<Case> cases{
      {PairF(0.0, 720.0), PairF(), PairF(), 0, 0, 0, 0, 0, 0},
      {PairF(1280.0, 720.0), PairF(0.0, 0.0), PairF(640.0, 360.0), 1280, 720, 1280, 720, 640, 360},
      {PairF(1280.9, 720.2), PairF(-1.0, 5.0), PairF(33.7, 9.9), 1280, 720, 1280, 720, 33, 9},
  };
  for (const Case& c : cases) {
    UniversalInfo info(nullptr, c.effect, c.first, c.second);
    EXPECT_EQ((std::vector<int>{info.canvasWidth, info.canvasHeight, info.firstViewWidth, info.firstViewHeight,
                                info.secondViewWidth, info.secondViewHeight}),
              (std::vector<int>{c.canvasW, c.canvasH, c.firstW, c.firstH, c.secondW, c.secondH}));
  }
  UniversalInfo info(nullptr, PairF(10.0, 10.0));
  EXPECT_EQ(info.mode, 3);
  EXPECT_FALSE(info.isExport || info.isHDR || info.flag);
  EXPECT_DOUBLE_EQ(info.rate.Value(), 30.0);
  EXPECT_DOUBLE_EQ(info.value.Value(), 1.0);
  EXPECT_EQ(info.scale, PairF(1.0, 1.0));
  EXPECT_FLOAT_EQ(info.factors[2], 1.0f);
  EXPECT_EQ(info.channel, 0u);

  // Setting a new effect size replaces the canvas and both view sizes together, again with the
  // fraction cut off.
  info.SetEffectSize(PairF(1920.6, 1080.0));
  EXPECT_EQ(info.CanvasSize(), PairF(1920.0, 1080.0));
  EXPECT_EQ(info.secondViewWidth, 1920);
  EXPECT_EQ(info.firstViewHeight, 1080);
  // Unlike the constructor, the setter throws on an unusable size. (0.5, 5.0) is refused too,
  // because 0.5 is cut to a width of 0. The sizes from the last good call must survive each
  // refusal.
  for (const PairF& refused : {PairF(0.0, 5.0), PairF(5.0, -1.0), PairF(0.5, 5.0)}) {
    SCOPED_TRACE(refused.x.Value());
    EXPECT_THROW(info.SetEffectSize(refused), BVException);
    EXPECT_EQ(info.canvasWidth, 1920);
    EXPECT_EQ(info.secondViewHeight, 1080);
  }
}

TEST(UniversalInfoTest, FilterTimePicksTheTimeOfTheSettingsReference) {
  UniversalInfo info(nullptr, PairF(10.0, 10.0));
  // The five times are 0, 100, 200, 300 and 400, so the number returned shows which entry was
  // read: entry 1 for the file value, entry 2 for the strength and entry 3 when there is no
  // setting.
  for (int i = 0; i < 5; ++i) info.times[i] = ValueKey(100.0 * i);
  auto effect = effecttest::MakeEffect(effecttest::MakeKind("T"));
  EXPECT_DOUBLE_EQ(info.FilterTime(effect->FileValue()).Value(), 100.0);
  EXPECT_DOUBLE_EQ(info.FilterTime(effect->Strength()).Value(), 200.0);
  EXPECT_DOUBLE_EQ(info.FilterTime(nullptr).Value(), 300.0);
}

TEST(VideoEffectTest, DefaultsHaveNoControlAndMasksAreFlagged) {
  auto effect = std::make_shared<PlainVideoEffect>(Kind("V"), static_cast<MediaAttribute*>(nullptr));
  EXPECT_EQ(effect->GetGLCtrlName(), "");
  EXPECT_EQ(effect->CreateGLCtrl(""), nullptr);
  EXPECT_FALSE(effect->IsUpdateNeeded());
  auto mask = std::make_shared<MaskEffect>(Kind("M"), static_cast<MediaAttribute*>(nullptr));
  EXPECT_EQ(mask->GetMaskFlag(), 0);
  // Attaching the mask changes the mask itself: its flag goes from 0 to 1 and it gets a name built
  // under the effect.
  effect->SetMaskEffect(mask);
  EXPECT_EQ(mask->GetMaskFlag(), 1);
  EXPECT_EQ(mask->GetName(), "M_0_1");  // under an effect not numbered yet
  auto frame = std::make_shared<VideoFrame>();
  auto target = std::make_shared<RenderTarget>();
  // Video frames and render targets come back as the same object, while an audio frame gives null
  // instead of an exception. No GL context exists in this test, so a plain video frame has to pass
  // through ResolveFrame without a device.
  EXPECT_EQ(VideoEffect::AsMediaFrame(frame), frame);
  EXPECT_EQ(VideoEffect::AsMediaFrame(target), target);
  EXPECT_EQ(VideoEffect::AsMediaFrame(std::make_shared<AudioFrame>()), nullptr);
  EXPECT_EQ(VideoEffect::ResolveFrame(frame), frame);
  EXPECT_EQ(VideoEffect::ResolveFrame(std::make_shared<AudioFrame>()), nullptr);
}

TEST(VideoEffectTest, RenderMaskFrameNeedsAnInfoAndWithoutAMaskTouchesNoDevice) {
  auto effect = std::make_shared<PlainVideoEffect>(Kind("V"), static_cast<MediaAttribute*>(nullptr));
  // The info is checked before the mask: a null info throws even though this effect has no mask to
  // render. With an info, the missing mask gives null, and the info's null device does no harm.
  EXPECT_THROW(effect->RenderMaskFrame(nullptr, PairF(4.0, 4.0)), BVException);
  EXPECT_EQ(effect->RenderMaskFrame(std::make_shared<UniversalInfo>(nullptr, PairF(4.0, 4.0)), PairF(4.0, 4.0)),
            nullptr);
}

TEST(VideoTransitionTest, ATransitionCarriesItsTypeSettingAndCopiesOnlySettings) {
  auto kind = Kind("TR");
  TestTransition fresh(kind, TimeKey(2000.0));
  ASSERT_EQ(fresh.GetSettings().size(), 1u);
  auto type = fresh.GetTransitionTypeSetting();
  // The getter and the settings list must hand out the same object, or an edit made through one
  // would not show in the other.
  EXPECT_EQ(fresh.GetSettings()[0], type);
  EXPECT_EQ(type->GetId(), "TransitionType");
  EXPECT_EQ(type->GetName(), "Transition Type");
  EXPECT_EQ(type->GetValue(TimeKey(0.0)), 2);
  EXPECT_EQ(type->GetTimeReference(), REFERENCE_SOURCE_BLOCK_TIME);
  EXPECT_DOUBLE_EQ(type->GetDuration().Value(), 2000.0);

  auto source = std::make_shared<TestTransition>(kind, TimeKey(3000.0));
  // 5 differs from the default of 2, so a copy that failed to carry the value would be noticed
  // below.
  source->GetTransitionTypeSetting()->SetValue(TimeKey(0.0), 5);
  source->SetTitle("not copied");
  auto target = std::make_shared<TestTransition>(kind, TimeKey(2000.0));
  // Sharing the resource is not enough: an effect that is no transition is refused, and the
  // target's type setting keeps its 2.
  EXPECT_FALSE(target->Copy(std::make_shared<PlainVideoEffect>(kind, static_cast<MediaAttribute*>(nullptr))));
  EXPECT_EQ(target->GetTransitionTypeSetting()->GetValue(TimeKey(0.0)), 2);
  ASSERT_TRUE(target->Copy(source));
  ASSERT_TRUE(target->GetTransitionTypeSetting());
  // The copy makes a setting object of its own, so later edits of the source do not reach the
  // target. The getter and the list must both move to the new object, and its owner must be the
  // target rather than the source.
  EXPECT_NE(target->GetTransitionTypeSetting(), source->GetTransitionTypeSetting());
  EXPECT_EQ(target->GetSettings()[0], target->GetTransitionTypeSetting());
  EXPECT_EQ(target->GetTransitionTypeSetting()->GetValue(TimeKey(0.0)), 5);
  EXPECT_EQ(target->GetTransitionTypeSetting()->GetEffect(), target);
  EXPECT_EQ(target->GetTitle(), "");
  auto clone = std::dynamic_pointer_cast<TestTransition>(source->Clone(nullptr));
  ASSERT_TRUE(clone && clone->GetTransitionTypeSetting());
  EXPECT_EQ(clone->GetTransitionTypeSetting()->GetValue(TimeKey(0.0)), 5);
}

// ---- on the GL runtime ----

class VideoEffectGLTest : public GLTest {
 protected:
  // Each call makes a separate frame of 4 by 2, so comparing pointers tells the inputs apart.
  std::shared_ptr<VideoFrame> Frame() { return device_->CreateFrame(PairF(4.0, 2.0), 2, "test"); }
};

TEST_F(VideoEffectGLTest, PassThroughConvertsEveryInputAndReturnsTheFirst) {
  // The list starts with one null entry. With no input the call returns null and leaves that entry
  // alone, so it neither clears nor appends. The list is emptied afterwards so that the next check
  // sees only what the second call adds.
  std::vector<std::shared_ptr<VideoFrame>> out{nullptr};
  EXPECT_EQ(VideoEffect::PassThroughFrame(device_, {}, false, &out), nullptr);
  EXPECT_EQ(out.size(), 1u);
  out.clear();
  auto first = Frame();
  auto second = Frame();
  auto result = VideoEffect::PassThroughFrame(device_, {first, second}, false, &out);
  // The frames come back as the very same objects and in input order.
  EXPECT_EQ(result, first);
  EXPECT_EQ(out, (std::vector<std::shared_ptr<VideoFrame>>{first, second}));
  EXPECT_EQ(VideoEffect::PassThroughSingleFrame(device_, second, false), second);

  auto effect = std::make_shared<PlainVideoEffect>(Kind("V"), static_cast<MediaAttribute*>(nullptr));
  auto info = std::make_shared<UniversalInfo>(device_, PairF(4.0, 2.0));
  // The default Render is a pass-through as well. The inputs are swapped here, so returning second
  // shows that position decides.
  EXPECT_EQ(effect->Render(info, {second, first}), second);
}

TEST_F(VideoEffectGLTest, RenderTargetsAreResolvedOnTheThreadsDevice) {
  auto picture = Frame();
  auto target = std::make_shared<RenderTarget>(picture);
  std::vector<std::shared_ptr<VideoFrame>> out;
  // The input mixes a render target with a plain frame. The result is what the first entry
  // resolves to, and the output list gets one frame for each input, the plain one being the same
  // object.
  auto resolved = VideoEffect::ResolveFrames({target, picture}, &out);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->Width(), 4);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], picture);
  EXPECT_EQ(VideoEffect::ResolveFrames({}, &out), nullptr);
}

TEST_F(VideoEffectGLTest, MaskRendersOverAWhiteFrame) {
  auto effect = std::make_shared<PlainVideoEffect>(Kind("V"), static_cast<MediaAttribute*>(nullptr));
  effect->SetMaskEffect(std::make_shared<MaskEffect>(Kind("M"), static_cast<MediaAttribute*>(nullptr)));
  auto info = std::make_shared<UniversalInfo>(device_, PairF(4.0, 2.0));
  auto frame = effect->RenderMaskFrame(info, PairF(4.0, 2.0));
  ASSERT_TRUE(frame && frame->Texture());
  EXPECT_EQ(frame->Width(), 4);
  // 4 by 2 pixels at four bytes each make 32 bytes, all 255. The mask's default rendering changes
  // nothing, so the white frame laid under it shows through.
  EXPECT_EQ(ReadPlane(frame->Texture(), 0, 4 * 2 * 4), std::vector<uint8_t>(4 * 2 * 4, 255));
}
