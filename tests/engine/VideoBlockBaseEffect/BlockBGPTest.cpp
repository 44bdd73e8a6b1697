// The block background: its cover scale, when it hands the picture on, and each pattern drawn
// under a partly transparent picture against a CPU reference.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Attribute/SettingGroup.h"
#include "Attribute/UniversalInfo.h"
#include "BlendReference.h"
#include "BlockEffectTestSupport.h"
#include "VideoBlockBaseEffect/effects/Background/BlockBGP.h"
#include "VideoBlockBaseEffect/effects/Background/BlockBGPResource.h"
#include "plugin_base/EffectSetting.h"
#include "plugin_base/EffectSettingUniversalTypes.h"

namespace {

// The scale multiplies the second size, and the scaled rectangle has the aspect of the first. For
// the square picture, 1920 * 1 by 1080 * 1920/1080 is a 1920 square, the smallest that covers a
// 1920x1080 canvas.
TEST(BlockBGPCoverScaleTest, CoversTheCanvasAtEveryAngle) {
  struct Case {
    double ax, ay, bx, by, angle, sx, sy;
  };
  // At 10 degrees the height decides: (1920 * sin 10 + 1080 * cos 10) / 1080 = 1.2935, while the
  // width alone would need about 1.08. The larger factor goes to both axes to keep the aspect.
  const double k10 = 1.2935;
  const Case cases[] = {
      {1920, 1080, 1920, 1080, 0, 1, 1},
      {100, 100, 100, 100, 45, std::sqrt(2.0), std::sqrt(2.0)},
      {1920, 1080, 1920, 1080, 90, 1920.0 / 1080, 1920.0 / 1080},
      {1920, 1080, 1920, 1080, -90, 1920.0 / 1080, 1920.0 / 1080},
      {1920, 1080, 1920, 1080, 10, k10, k10},
      {1920, 1080, 1920, 1080, -10, k10, k10},
      {1080, 1080, 1920, 1080, 0, 1, 1920.0 / 1080},  // square picture widened to the canvas
      {3840, 1080, 1920, 1080, 180, 2, 1},            // wide picture keeps its aspect
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " degrees");
    const PairF s = BlockBGP::CoverScale(PairF(c.ax, c.ay), PairF(c.bx, c.by), ValueKey(c.angle));
    // The tolerance has to leave room for k10, which is rounded to four decimals.
    EXPECT_NEAR(s.x.Value(), c.sx, 1e-3);
    EXPECT_NEAR(s.y.Value(), c.sy, 1e-3);
  }
}

// Frames go in by position: the block's own picture first, then the source of the picture pattern,
// then that of the blur pattern.
class BlockBGPTest : public BlockEffectGLTest {
 protected:
  std::shared_ptr<BlockBGP> NewEffect() {
    auto resource = std::make_shared<BlockBGPResource>();
    return std::dynamic_pointer_cast<BlockBGP>(resource->CreateEffect(std::make_shared<FixedBlockDuration>()));
  }
  // The pattern is an index into the setting group: 1 colour, 2 blur level, 3 image. A failed
  // assertion here leaves this helper, not the calling test.
  static void Select(BlockBGP& effect, int pattern) {
    ASSERT_TRUE(effect.GetSettingGroup()->SetIndexEnabled(static_cast<uint64_t>(pattern), true));
  }
  // Info alone leaves the background switch off, and Render then hands the picture on whatever
  // pattern is selected.
  std::shared_ptr<UniversalInfo> DrawingInfo(const Picture& picture) {
    auto info = Info(picture);
    info->background = true;
    return info;
  }
  // Opaque on the left half, transparent on the right, half transparent on the last row.
  static Picture Block(int w, int h, bool hdr) {
    // The last row is tested first, so it is half transparent over the full width. One picture
    // thus shows the background hidden, fully visible and mixed.
    return MakePicture(w, h, hdr, [&](int x, int y) {
      return Rgba{0.9, 0.3, 0.1, y == h - 1 ? 0.5 : (x < w / 2 ? 1.0 : 0.0)};
    });
  }
  // The background is the base and the block the layer, in mode 0 at full opacity. Background
  // values are used as generated, without the rounding MakePicture would apply, so the tolerance
  // has to absorb that difference.
  static Picture Over(const Picture& block, const std::function<Rgba(int, int)>& background) {
    Picture want = block;
    for (int y = 0; y < block.height; ++y)
      for (int x = 0; x < block.width; ++x)
        want.At(x, y) = ReferenceBlend(background(x, y), block.At(x, y), 0, 1.0, block.hdr);
    return want;
  }
};

TEST_F(BlockBGPTest, SettingsGroupAndPassThroughs) {
  auto effect = NewEffect();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetBackgroundColorSetting()->GetDefaultValue(), ColorValuePair());
  EXPECT_EQ(effect->GetBackgroundBlurLevelSetting()->GetDefaultValue(), 1);
  EXPECT_TRUE(effect->GetBackgroundColorImageSetting()->IsAffectDataOrgnization());
  auto group = effect->GetSettingGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetGroupName(), "Pattern");
  ASSERT_EQ(group->GetItemCount(), 4u);
  const char* names[] = {"None", "BackgroundColor", "BackgroundBlurLevel", "BackgroundColorImage"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(group->GetItem(i)->GetName(), names[i]);
  EXPECT_EQ(group->GetSelectedItem()->GetIndex(), 0);

  const Picture block = Block(4, 2, false);
  auto frame = Upload(block);
  // Same pixels in a different frame: comparing pointers still tells which input came back.
  auto other = Upload(block);
  // "None" with the switch on, any pattern with it off, and picture patterns without a source.
  EXPECT_EQ(effect->Render(DrawingInfo(block), {frame}), frame);
  Select(*effect, 1);
  EXPECT_EQ(effect->Render(Info(block), {frame, other}), frame);
  // With no input there is nothing to hand on, so the result is null even with a pattern selected
  // and the switch on.
  EXPECT_EQ(effect->Render(DrawingInfo(block), {}), nullptr);
  // The colour pattern is left out because it needs no second input; with the switch on and one
  // frame it would draw.
  for (int pattern : {2, 3}) {
    Select(*effect, pattern);
    EXPECT_EQ(effect->Render(Info(block), {frame, other}), frame) << pattern;
    EXPECT_EQ(effect->Render(DrawingInfo(block), {frame}), frame) << pattern;
  }
  // The selection travels with a clone.
  auto clone = std::dynamic_pointer_cast<BlockBGP>(effect->Clone(nullptr));
  // The loop above ends with pattern 3 selected, and that is the index the clone must report.
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetSettingGroup()->GetSelectedItem()->GetIndex(), 3);
}

TEST_F(BlockBGPTest, ColourPatternsMatchTheReference) {
  struct Case {
    const char* label;
    ColorValuePair value;
    std::function<Rgba(double u)> background;  // u: horizontal texture coordinate
  };
  ColorValuePair black;
  ColorValuePair flat;  // no gradient: the end colour is ignored, alpha ignored without "ha"
  // The last argument turns the alpha off: the 10 must not show, and the expected background is
  // opaque {0.2, 0.4, 0.8}, as 51/255 = 0.2.
  flat.start = ColorValue(51, 102, 204, 10, false);
  flat.end = ColorValue(255, 255, 255);
  ColorValuePair gradient;
  gradient.changingGradual = true;
  gradient.start = ColorValue(0, 255, 0, 255);
  gradient.end = ColorValue(255, 0, 0, 128);
  // Half a turn exchanges the ends, so red with alpha 128/255 is now on the left and opaque green
  // on the right.
  ColorValuePair turned = gradient;
  turned.rotate = ValueKey(180.0);
  const Case cases[] = {
      {"default black", black, [](double) { return Rgba{0, 0, 0, 1}; }},
      {"flat", flat, [](double) { return Rgba{0.2, 0.4, 0.8, 1}; }},
      {"gradient", gradient, [](double u) { return Rgba{u, 1 - u, 0, 1 + (128.0 / 255 - 1) * u}; }},
      {"turned gradient", turned, [](double u) { return Rgba{1 - u, u, 0, 128.0 / 255 + (1 - 128.0 / 255) * u}; }},
  };
  // One effect serves all cases and both depths, so each case must set its full value; the HDR
  // pass starts by replacing the turned gradient with black again.
  auto effect = NewEffect();
  Select(*effect, 1);
  for (bool hdr : {false, true}) {
    const Picture block = Block(8, 4, hdr);
    for (const Case& c : cases) {
      effect->GetBackgroundColorSetting()->SetValue(TimeKey(0.0), c.value);  // false when unchanged
      const Picture got = Download(effect->Render(DrawingInfo(block), {Upload(block)}), hdr);
      // Colours are taken at texel centres. In the 8 wide block the first column has u = 0.5 / 8 =
      // 0.0625, so the gradient there is {0.0625, 0.9375, 0} with alpha of about 0.969.
      const Picture want = Over(block, [&](int x, int) { return c.background((x + 0.5) / block.width); });
      ExpectMatches(got, want, 2.0, std::string(hdr ? "HDR " : "SDR ") + c.label);
    }
  }
}

TEST_F(BlockBGPTest, PicturePatternsFillTheBlock) {
  auto effect = NewEffect();
  // The sources are 16x8 and 4x4 against a block of 8x4, so both have to be scaled to fill it;
  // flat colours keep the expected value free of any filtering.
  const Picture block = Block(8, 4, false);
  // Flat sources: the blur of a flat picture is the picture itself, whatever the level.
  const Picture blurSource = MakePicture(16, 8, false, [](int, int) { return Rgba{0.2, 0.6, 0.4, 1}; });
  const Picture shown = MakePicture(4, 4, false, [](int, int) { return Rgba{0.7, 0.1, 0.5, 1}; });
  // Both sources are passed for both patterns and differ in colour, so a pattern reading the wrong
  // input fails. Blur must take the third frame.
  Select(*effect, 2);
  for (int level : {1, 5}) {
    effect->GetBackgroundBlurLevelSetting()->SetValue(TimeKey(0.0), level);  // false when unchanged
    const Picture got = Download(effect->Render(DrawingInfo(block), {Upload(block), Upload(shown), Upload(blurSource)}), false);
    ExpectMatches(got, Over(block, [&](int, int) { return blurSource.At(0, 0); }), 1.0, "blur " + std::to_string(level));
  }
  // The image pattern reads the second frame, although the blur source is still present behind it.
  Select(*effect, 3);
  const Picture got = Download(effect->Render(DrawingInfo(block), {Upload(block), Upload(shown), Upload(blurSource)}), false);
  ExpectMatches(got, Over(block, [&](int, int) { return shown.At(0, 0); }), 1.0, "picture");
}

}  // namespace
