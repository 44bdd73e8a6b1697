// Masks drawn on the EGL context with the test folder's stub shaders: the result shows which
// mask drew first and what "IsFirstTime" each pass saw.

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include "engine/MaskEffect/MaskTestSupport.h"
#include "engine/VideoBlockBaseEffect/BlockEffectTestSupport.h"
#include "plugin_base/EffectSetting.h"

using namespace masktest;

namespace {

class MaskRenderTest : public BlockEffectGLTest {
 protected:
  void SetUp() override {
    BlockEffectGLTest::SetUp();
    LoadMasks();
  }
  void TearDown() override {
    input_.reset();
    BlockEffectGLTest::TearDown();
  }

  std::shared_ptr<VideoFrame> RenderMask(MaskBlock& block) {
    const Picture white = MakePicture(4, 4, false, [](int, int) { return Rgba{1, 1, 1, 1}; });
    input_ = Upload(white);
    return std::dynamic_pointer_cast<VideoFrame>(block.mask->Render(Info(white), {input_}));
  }

  void ExpectEvery(const std::shared_ptr<VideoFrame>& frame, const Rgba& want) {
    const Picture got = Download(frame, false);
    ASSERT_EQ(got.pixels.size(), 16u);
    for (const Rgba& p : got.pixels) {
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], want[c], 1.5 / 255.0) << "channel " << c;
    }
  }

  std::shared_ptr<VideoFrame> input_;
};

TEST_F(MaskRenderTest, MasksDrawBackToFrontAndOnlyTheFirstPassIsFirst) {
  MaskBlock block;
  block.mask->AddMaskOfShape(0, TimeKey(0.0));  // ends at position 1 (back)
  block.mask->AddMaskOfShape(1, TimeKey(0.0));  // position 0 (front)
  block.Child(1)->GetSetting<ValueKey>(2)->SetValue(TimeKey(0.0), ValueKey(0.2));  // the line's uId
  block.Child(0)->GetSetting<ValueKey>(3)->SetValue(TimeKey(0.0), ValueKey(0.6));  // the double line's

  // Back mask first with IsFirstTime (its id in red, blue 1); the front one reads it and sees false.
  ExpectEvery(RenderMask(block), {0.2, 0.6, 0.0, 1.0});

  // With the back mask skipped the front one draws first.
  block.Child(1)->SetShown(false);
  ExpectEvery(RenderMask(block), {0.6, 0.0, 1.0, 1.0});
}

TEST_F(MaskRenderTest, WithoutMasksTheInputItselfComesBackAndBlendingIsRestored) {
  MaskBlock block;
  glEnable(GL_BLEND);
  auto out = RenderMask(block);
  EXPECT_EQ(out, input_);

  block.mask->AddMaskOfShape(0, TimeKey(0.0));
  ASSERT_NE(RenderMask(block), input_);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glDisable(GL_BLEND);
  RenderMask(block);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(MaskRenderTest, AMaskWithoutProgramGivesTheInputBack) {
  LogCapture log;
  MaskBlock broken;
  broken.mask->AddMaskOfShape(0, TimeKey(0.0));
  broken.mask->AddMaskOfShape(4, TimeKey(0.0));
  auto out = RenderMask(broken);
  EXPECT_EQ(out, input_);
  // The failure is remembered: the next frame does not compile again.
  const size_t lines = log.Lines().size();
  EXPECT_EQ(RenderMask(broken), input_);
  EXPECT_EQ(log.Lines().size(), lines);
}

TEST_F(MaskRenderTest, EachVariantKeepsItsOwnProgram) {
  MaskBlock block;
  block.mask->AddMaskOfShape(3, TimeKey(0.0));
  auto shape = block.Child(0);
  shape->GetSetting<ValueKey>(1)->SetValue(TimeKey(0.0), ValueKey(0.5));
  const Picture white = MakePicture(4, 4, false, [](int, int) { return Rgba{1, 1, 1, 1}; });
  auto info = Info(white);
  // Alone: the single variant (input colour, alpha from uId, here 0.5).
  ExpectEvery(std::dynamic_pointer_cast<VideoFrame>(shape->Render(info, {Upload(white)})), {1, 1, 1, 0.5});
  // Inside its mask: the multiple variant, not the program the single draw left behind.
  ExpectEvery(RenderMask(block), {0.5, 0.0, 1.0, 1.0});
}

}  // namespace
