// The blend effect against a CPU reference of the blend formulas, its quick path, sizes and
// mask path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "BlendReference.h"
#include "BlockEffectTestSupport.h"
#include "VideoBlockBaseEffect/effects/Blender/Blender.h"
#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"
#include "plugin_base/EffectSetting.h"

namespace {

// Both pictures go through Render as a list of frames, the layer first and the base second, and
// Info is built from the base.
class BlenderTest : public BlockEffectGLTest {
 protected:
  // Built through the resource's CreateEffect and cast down; the result is null if the created
  // effect is not a Blender.
  std::shared_ptr<Blender> NewBlender() {
    auto resource = std::make_shared<BlenderResource>();
    return std::dynamic_pointer_cast<Blender>(resource->CreateEffect(std::make_shared<FixedBlockDuration>()));
  }
  // MakePicture rounds the colour as a frame would store it, so in 8-bit 0.5 becomes 128/255 and
  // the reference starts from the same rounded values as the upload.
  Picture Solid(int w, int h, bool hdr, const Rgba& c) {
    return MakePicture(w, h, hdr, [&](int, int) { return c; });
  }
};

TEST_F(BlenderTest, EveryModeMatchesTheReferenceOnSmallFrames) {
  struct Pair {
    Rgba base, layer;
  };
  const Pair pairs[] = {
      {{0.2, 0.4, 0.6, 1.0}, {0.8, 0.6, 0.2, 1.0}},    // dark base, bright layer
      {{0.9, 0.7, 0.8, 1.0}, {0.3, 0.1, 0.5, 0.6}},    // bright base, half-transparent layer
      {{0.5, 0.5, 0.5, 0.5}, {0.25, 0.75, 0.4, 1.0}},  // base in pick's mixing band, transparent base
      {{0.3, 0.6, 0.9, 1.0}, {0.7, 0.2, 0.4, 0.0}},    // transparent layer keeps the base
  };
  auto blender = NewBlender();
  ASSERT_NE(blender, nullptr);
  for (bool hdr : {false, true}) {
    for (int mode = -1; mode <= 25; ++mode) {
      for (double opacity : {1.0, 0.5}) {
        // The results of both setters are dropped on purpose of the loops: the second opacity pass
        // writes the same mode again, so a changed value is not a condition here.
        blender->GetModeSetting()->SetValue(TimeKey(0.0), mode);
        blender->GetOpacitySetting()->SetValue(TimeKey(0.0), ValueKey(opacity));
        for (size_t p = 0; p < std::size(pairs); ++p) {
          const Picture base = Solid(2, 2, hdr, pairs[p].base), layer = Solid(2, 2, hdr, pairs[p].layer);
          const std::string label = std::string(hdr ? "HDR" : "SDR") + " mode " + std::to_string(mode) + " opacity " +
                                    std::to_string(opacity) + " pair " + std::to_string(p);
          // Kept in a variable because the shortcut below is checked by frame identity, not by
          // pixels.
          auto layerFrame = Upload(layer);
          auto out = blender->Render(Info(base), {layerFrame, Upload(base)});
          // This holds for the half and fully transparent layers too: pair 3 hands on its
          // invisible layer although a blend would show the base. The reference is therefore not
          // consulted for this combination.
          if (mode == 0 && opacity == 1.0) {
            EXPECT_EQ(out, layerFrame) << label << ": normal at full opacity hands the layer on";
            continue;
          }
          // Copying the base gives the reference its size and its hdr flag, and ExpectMatches
          // picks its tolerance by that flag; the loops then replace every pixel.
          Picture want = base;
          for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) want.At(x, y) = ReferenceBlend(base.At(x, y), layer.At(x, y), mode, opacity, hdr);
          ExpectMatches(Download(out, hdr), want, 1.0, label);
        }
      }
    }
  }
}

// Later keys count: the picture is blended at the frame's time even though mode and opacity
// are normal and full at time 0.
TEST_F(BlenderTest, KeysAfterTimeZeroAreBlendedAtTheFrameTime) {
  // No mode is set, so the blender's initial mode and the value of the key at time 0 must give
  // normal at full opacity for the first render to hand the layer on.
  auto blender = NewBlender();
  auto opacity = blender->GetOpacitySetting();
  ASSERT_TRUE(opacity->SetKeyTime(TimeKey(0.0)));
  ASSERT_TRUE(opacity->SetKeyTime(TimeKey(1000.0)));
  ASSERT_TRUE(opacity->SetValue(TimeKey(1000.0), ValueKey(0.5)));
  const Picture base = Solid(2, 2, false, {0, 0, 0, 1}), layer = Solid(2, 2, false, {1, 1, 1, 1});
  auto info = Info(base);
  auto layerFrame = Upload(layer);
  // The info object is reused for both renders, and every entry of its times is moved so that no
  // reading of the time is left behind.
  for (auto& t : info->times) t = ValueKey(0.0);
  EXPECT_EQ(blender->Render(info, {layerFrame, Upload(base)}), layerFrame) << "quick path at time 0";
  EXPECT_NEAR(opacity->GetValue(TimeKey(1000.0)).Value(), 0.5, 1e-9);
  for (auto& t : info->times) t = ValueKey(1000.0);
  auto out = blender->Render(info, {layerFrame, Upload(base)});
  // Fatal, since a returned layer would be plain white and the pixel comparison would say less
  // about the cause.
  ASSERT_NE(out, layerFrame);
  // White over black at half opacity: 1 * 0.5 + 0 * 0.5 = 0.5 in each colour channel, with alpha
  // staying 1.
  Picture want = Solid(2, 2, false, {0.5, 0.5, 0.5, 1.0});
  ExpectMatches(Download(out, false), want, 1.0, "half opacity at 1 s");
}

TEST_F(BlenderTest, OutputSizeFollowsTheLayerUnlessTheBaseIsLargerBothWays) {
  struct Case {
    int lw, lh, bw, bh;
    int ow, oh;  // 0: the layer comes back unblended
  };
  // The base size is taken when both its sides are larger, as 16x12 is over 8x6. For 8x12 under
  // 16x12 the heights are equal, so the layer comes back, while equal widths with a taller base
  // still blend at the layer's 16x6.
  const Case cases[] = {
      {8, 6, 16, 12, 16, 12},  // smaller layer stretched over the base
      {16, 12, 8, 6, 16, 12},
      {8, 12, 16, 12, 0, 0},   // base wider but not taller: invalid
      {16, 6, 16, 12, 16, 6},  // base taller only
  };
  auto blender = NewBlender();
  // Multiply keeps the normal-mode shortcut out of the way; with it every case would return the
  // layer and no output size would be seen.
  ASSERT_TRUE(blender->GetModeSetting()->SetValue(TimeKey(0.0), BLEND_MULTIPLY));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lw) + "x" + std::to_string(c.lh) + " over " + std::to_string(c.bw) + "x" +
                 std::to_string(c.bh));
    // Flat colours make the result independent of how a picture is stretched: 0.5 grey times red
    // is {0.5, 0, 0} at any size.
    const Picture base = Solid(c.bw, c.bh, false, {0.5, 0.5, 0.5, 1}), layer = Solid(c.lw, c.lh, false, {1, 0, 0, 1});
    auto layerFrame = Upload(layer);
    auto out = blender->Render(Info(base), {layerFrame, Upload(base)});
    if (c.ow == 0) {
      EXPECT_EQ(out, layerFrame);
      continue;
    }
    const Picture got = Download(out, false);
    ExpectMatches(got, Solid(c.ow, c.oh, false, {0.5, 0, 0, 1}), 1.0, "multiplied");
  }
  // A single input has nothing beneath it.
  const Picture layer = Solid(2, 2, false, {1, 0, 0, 1});
  auto only = Upload(layer);
  EXPECT_EQ(blender->Render(Info(layer), {only}), only);
  // Without an info the result is null, not the layer, even though a single input would otherwise
  // be handed on.
  EXPECT_EQ(blender->Render(nullptr, {only}), nullptr);
}

TEST_F(BlenderTest, MaskModeUsesTheLayerAlphaAndIsNotCloned) {
  auto blender = NewBlender();
  // Screen would change the colours, yet the expected picture keeps those of the base, which shows
  // that the mask path takes precedence over the blend mode.
  ASSERT_TRUE(blender->GetModeSetting()->SetValue(TimeKey(0.0), BLEND_SCREEN));
  const Picture base = Solid(2, 2, false, {0.2, 0.4, 0.6, 1.0});
  const Picture layer = MakePicture(2, 2, false, [](int x, int) { return Rgba{0.9, 0.9, 0.9, x == 0 ? 1.0 : 0.25}; });
  for (bool reverse : {true, false}) {
    // False comes last in the loop, so the blender ends with reverse off. The clone's reverse
    // flag, expected to be true below, can then not have been copied from it.
    blender->SetMaskMode(true, reverse);
    const Picture got = Download(blender->Render(Info(base), {Upload(layer), Upload(base)}), false);
    Picture want = base;
    // Only alpha differs from the base. The right column's 0.25 is stored as 64/255, so the mask
    // gives 64/255 and the reverse mask 191/255.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) want.At(x, y)[3] = reverse ? 1.0 - layer.At(x, y)[3] : layer.At(x, y)[3];
    ExpectMatches(got, want, 1.0, reverse ? "reverse mask" : "mask");
  }
  auto clone = std::dynamic_pointer_cast<Blender>(blender->Clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_FALSE(clone->IsMaskMode());
  EXPECT_TRUE(clone->IsReverseMask());
  EXPECT_EQ(clone->GetModeSetting()->GetValue(TimeKey(0.0)), BLEND_SCREEN);
}

}  // namespace
