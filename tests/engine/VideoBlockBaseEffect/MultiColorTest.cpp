// The multi-colour stack: which children render, how their results are composited (against the
// blend reference, with stub colour editors and stub masks) and the current child's index.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlendReference.h"
#include "BlockEffectTestSupport.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "Base/BVException.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/SmoothBezierCurve.h"
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColor.h"
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColorResource.h"
#include "plugin_base/EffectSetting.h"

namespace {

// A mask whose only trait is the alpha it lets through.
class StubMask : public VideoEffect {
 public:
  explicit StubMask(double alpha) : VideoEffect(SharedMultiColorChildResource(), static_cast<MediaAttribute*>(nullptr)), alpha(alpha) {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return std::make_shared<StubMask>(alpha); }
  double alpha;
};

// A colour editor that paints one colour; a mask, when attached, sets the painted alpha, as a
// real editor applies its own mask. Renders report the frame they were given.
class StubEditor : public VideoEffect, public IColorEditor {
 public:
  using Paint = std::function<std::shared_ptr<VideoFrame>(const Rgba&)>;
  StubEditor(Rgba color, bool valid, Paint paint)
      : VideoEffect(SharedMultiColorChildResource(), static_cast<MediaAttribute*>(nullptr)),
        color(color), valid(valid), paint(std::move(paint)) {
    // Real setting objects, because the blend mode and opacity of a child are read through them.
    // They start at mode 0 and opacity 1, and the composition test overwrites both.
    mode_ = std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(2000.0), 0, nullptr, nullptr,
                                                 nullptr, this);
    opacity_ = std::make_shared<EffectSetting<ValueKey>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(2000.0), ValueKey(1.0),
                                                         nullptr, nullptr, nullptr, this);
  }
  // Copies colour, validity and paint function only. The clone gets fresh settings at their
  // defaults and no mask.
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return std::make_shared<StubEditor>(color, valid, paint); }
  std::shared_ptr<VideoFrame> Render(std::shared_ptr<UniversalInfo>,
                                     std::vector<std::shared_ptr<MediaFrame>> frames) override {
    // Replaced on each render, so it shows the frames of the last call only.
    seen = frames;
    Rgba c = color;
    // The mask's alpha replaces the alpha of the colour rather than multiplying it. Without a
    // StubMask attached the colour keeps its own.
    if (auto mask = std::dynamic_pointer_cast<StubMask>(GetMaskEffect())) c[3] = mask->alpha;
    // The frame is kept so that a test can tell whether the effect returned this very frame or
    // made a new one.
    result = paint(c);
    return result;
  }
  std::shared_ptr<EffectSetting<bool>> GetColorBaseEnabled() override { return nullptr; }
  bool IsValid(std::shared_ptr<UniversalInfo>) override { return valid; }
  std::shared_ptr<EffectSetting<int>> GetBlendModeSetting() override { return mode_; }
  std::shared_ptr<EffectSetting<ValueKey>> GetBlendOpacitySetting() override { return opacity_; }
  // What the composition never reads.
  std::shared_ptr<EffectSetting<bool>> GetEnabledSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<bool>> GetBaseEnabledSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetTemperatureSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetTintSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetExposureSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetContrastSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetSaturationSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetHighlightsSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetShadowsSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetWhitesSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetBlacksSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<CSplineCurve>> GetCurveSetting(int) override { return nullptr; }
  std::shared_ptr<EffectSetting<ColorWheel>> GetColorWheelSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<HSLColors>> GetHSLSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<BlendColor>> GetBlendColorSetting() override { return nullptr; }
  std::shared_ptr<EffectSetting<ValueKey>> GetBlendColorOpacitySetting() override { return nullptr; }
  // This getter returns by value and has no null to give, so an unexpected call fails loudly
  // instead.
  SmoothBezierCurve GetFixedCurve(int) override { throw BVException("no fixed curves", "StubEditor", __FILE__, __LINE__); }
  void SetFixedCurve(int, const SmoothBezierCurve&) override {}

  Rgba color;
  bool valid;
  Paint paint;
  std::vector<std::shared_ptr<MediaFrame>> seen;
  std::shared_ptr<VideoFrame> result;
  std::shared_ptr<EffectSetting<int>> mode_;
  std::shared_ptr<EffectSetting<ValueKey>> opacity_;
};

class MultiColorTest : public BlockEffectGLTest {
 protected:
  // The new effect has no children, so the lists in the tests hold just what they insert.
  std::shared_ptr<MultiColor> NewMultiColor() {
    auto resource = std::make_shared<MultiColorResource>();
    return std::dynamic_pointer_cast<MultiColor>(resource->CreateEffect(std::make_shared<FixedBlockDuration>()));
  }
};

// Describes one stub child. By the case names below, mode 0 is normal, 2 is multiply and 6 is
// screen.
struct ChildCase {
  Rgba color;
  bool valid;
  double maskAlpha;  // < 0: no mask
  int mode;
  double opacity;
};

// Invalid children are left out. If no child is active the input frame itself comes back, and a
// single active child without a mask has its own frame returned; both are checked by pointer. The
// other cases give a composition, which is checked by pixels against a reference computed here.
TEST_F(MultiColorTest, ActiveChildrenAreCompositedInListOrder) {
  const Rgba grey{0.5, 0.5, 0.5, 1.0}, red{0.9, 0.1, 0.1, 1.0}, blue{0.1, 0.2, 0.8, 1.0};
  struct Case {
    const char* name;
    std::vector<ChildCase> children;
    int returned;  // -1: a composition, -2: the input itself, else that child's own result
  };
  const std::vector<Case> cases = {
      {"no children", {}, -2},
      {"none valid", {{red, false, -1, 0, 1}}, -2},
      {"one unmasked", {{red, true, -1, 0, 1}}, 0},
      {"invalid first, one unmasked", {{blue, false, -1, 0, 1}, {red, true, -1, 0, 1}}, 1},
      {"one masked over the input", {{red, true, 0.5, 0, 1}}, -1},
      {"unmasked then masked multiply", {{red, true, -1, 0, 1}, {blue, true, 0.6, 2, 1}}, -1},
      {"two masked, normal", {{red, true, 0.5, 0, 1}, {blue, true, 0.5, 0, 1}}, -1},
      {"masked screen at half, then unmasked", {{red, true, 0.8, 6, 0.5}, {blue, true, -1, 0, 1}}, -1},
  };
  for (bool hdr : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (hdr ? " HDR" : " SDR"));
      const Picture input = MakePicture(4, 3, hdr, [&](int, int) { return grey; });
      auto effect = NewMultiColor();
      ASSERT_NE(effect, nullptr);
      std::vector<std::shared_ptr<StubEditor>> stubs;
      for (const ChildCase& child : c.children) {
        // The closure refers to the fixture and to this pass's hdr flag, so a stub must not render
        // after its pass has ended.
        auto stub = std::make_shared<StubEditor>(child.color, child.valid, [&](const Rgba& color) {
          return Upload(MakePicture(4, 3, hdr, [&](int, int) { return color; }));
        });
        if (child.maskAlpha >= 0) stub->SetMaskEffect(std::make_shared<StubMask>(child.maskAlpha));
        stub->mode_->SetValue(TimeKey(0.0), child.mode);
        stub->opacity_->SetValue(TimeKey(0.0), ValueKey(child.opacity));
        // Index -1 appends, so the children stand in the order of the case.
        ASSERT_TRUE(effect->InsertChild(stub, -1));
        stubs.push_back(stub);
      }
      auto in = Upload(input);
      auto out = effect->Render(Info(input), {in});
      // The qualified call goes straight to the base class's list, past any override in
      // MultiColor, so the check sees what is stored.
      EXPECT_TRUE(effect->Effect::GetChildren().size() == c.children.size()) << "rendering never adds a child";
      for (auto& stub : stubs) {
        if (!stub->valid) continue;
        // One frame per child: a child receives the input and not the result of the child before
        // it. The results meet only in the blending.
        ASSERT_EQ(stub->seen.size(), 1u);
        EXPECT_EQ(stub->seen[0], in) << "every child starts from the effect's input";
      }
      if (c.returned == -2) {
        EXPECT_EQ(out, in);
        continue;
      }
      if (c.returned >= 0) {
        EXPECT_EQ(out, stubs[c.returned]->result);
        continue;
      }
      // Reference: an unmasked first active child replaces the input, the rest blend in order.
      bool anyUnmasked = false;
      // What counts is whether any active child is unmasked, not whether the first one is. In
      // "masked screen at half, then unmasked" the first child has a mask, yet the later unmasked
      // one makes its painted colour, alpha 0.8 included, the starting value; its screen mode and
      // its opacity of 0.5 then play no part. In "two masked, normal" both children blend over the
      // grey input.
      for (const ChildCase& s : c.children) anyUnmasked |= s.valid && s.maskAlpha < 0;
      // The frames are uniform, so a single pixel is enough to work out the whole reference.
      Rgba acc = input.At(0, 0);
      bool first = true;
      for (const ChildCase& s : c.children) {
        if (!s.valid) continue;
        Rgba painted = s.color;
        if (s.maskAlpha >= 0) painted[3] = s.maskAlpha;
        // Sends the colour through the same conversion as the frames the stubs upload, so any
        // rounding there is in the reference too.
        painted = MakePicture(1, 1, hdr, [&](int, int) { return painted; }).At(0, 0);
        if (first && anyUnmasked) acc = painted;
        else acc = ReferenceBlend(acc, painted, s.mode, s.opacity, hdr);
        first = false;
      }
      ExpectMatches(Download(out, hdr), MakePicture(4, 3, hdr, [&](int, int) { return acc; }), 1.0, c.name);
    }
  }
}

TEST_F(MultiColorTest, CurrentChildFollowsRemovalAndReordering) {
  auto effect = NewMultiColor();
  // Nothing is rendered in this test, so the paint function may return a null frame.
  auto paint = [](const Rgba&) { return std::shared_ptr<VideoFrame>(); };
  // An empty stack reports index 0 although there is no child at that index; the current child is
  // null.
  EXPECT_EQ(effect->GetCurrentIndex(), 0);
  EXPECT_EQ(effect->GetCurrentChild(), nullptr);
  std::vector<std::shared_ptr<Effect>> kids;
  for (int i = 0; i < 3; ++i) {
    kids.push_back(std::make_shared<StubEditor>(Rgba{}, true, paint));
    ASSERT_TRUE(effect->InsertChild(kids.back(), -1));
  }
  // An index past the end leads to the last child: 7 becomes 2 with three children.
  effect->SetCurrentIndex(7);
  EXPECT_EQ(effect->GetCurrentChild(), kids[2]);
  EXPECT_EQ(effect->GetCurrentIndex(), 2);

  // Reordering keeps the same child current; a reorder of other children is refused.
  EXPECT_TRUE(effect->SetChildrenOrder({kids[2], kids[0], kids[1]}));
  // The current child moved from the last place to the front, so its index goes from 2 to 0.
  EXPECT_EQ(effect->GetCurrentIndex(), 0);
  // The list lacks a child of the stack, so the order stays as it was.
  EXPECT_FALSE(effect->SetChildrenOrder({kids[0], kids[1]}));
  EXPECT_EQ(effect->GetCurrentChild(), kids[2]);

  auto stranger = std::make_shared<StubEditor>(Rgba{}, true, paint);
  // A child that was never inserted cannot become current: the call changes nothing, and the
  // lookup below gives -1.
  effect->SetCurrentChild(stranger);
  EXPECT_EQ(effect->GetChildIndex(stranger), -1);
  EXPECT_EQ(effect->GetCurrentChild(), kids[2]);
  EXPECT_FALSE(effect->RemoveChild(stranger));

  // Order now 2, 0, 1. Removing a child before the current one keeps the index.
  effect->SetCurrentChild(kids[1]);
  EXPECT_EQ(effect->GetCurrentIndex(), 2);
  EXPECT_TRUE(effect->RemoveChild(kids[0]));  // index 2 lies beyond the new last (1): lowered
  EXPECT_EQ(effect->GetCurrentIndex(), 1);
  EXPECT_EQ(effect->GetCurrentChild(), kids[1]);
  // The order is now 2, 1, so index 1 is the last child, which is the one removed next.
  effect->SetCurrentIndex(1);
  EXPECT_TRUE(effect->RemoveChild(kids[1]));  // the current last one: the new last is current
  EXPECT_EQ(effect->GetCurrentChild(), kids[2]);

  // Without a block no editor is made, and a clone starts at index 0 with the children copied.
  EXPECT_EQ(effect->GetChildren().size(), 1u);
  auto clone = std::dynamic_pointer_cast<MultiColor>(effect->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetCurrentIndex(), 0);
  auto empty = NewMultiColor();
  EXPECT_TRUE(empty->GetChildren().empty());
  // The kinds of children on offer do not depend on the children present: an empty stack still
  // names one resource. It is compared by pointer, so it has to be the shared instance itself.
  EXPECT_EQ(empty->GetChildResources().size(), 1u);
  EXPECT_EQ(empty->GetChildResources()[0], SharedMultiColorChildResource());
}

}  // namespace
