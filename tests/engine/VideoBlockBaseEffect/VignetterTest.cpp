/*
 * Renders generated pictures through the vignette effect and compares the result with a CPU model
 * of the same formula in double. The reference works on the whole numbers left after the fractions
 * of the settings are dropped, so the test also pins that truncation. The second test covers when
 * the effect draws at all: where there is nothing to do it returns the input frame itself, so
 * pointer comparison tells the two paths apart.
 */
#include "VideoBlockBaseEffect/effects/Vignetter/Vignetter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BlockEffectTestSupport.h"
#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"
#include "plugin_base/EffectSetting.h"

namespace {

struct VignetteValues {
  int amount, size, roundness, feather, innerlight;
};

// Needs edge0 below edge1, since equal edges would divide by zero. The curve is flat at both ends:
// halfway gives 0.5, and 0.8 of the way gives 0.896.
double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// The vignette in double, from the whole-number values the shader receives.
Picture ReferenceVignette(const Picture& in, const VignetteValues& v) {
  Picture out = in;
  const double w = in.width, h = in.height, aspect = w / h;
  // Roundness 0 scales the aspect by 0.5625, so a 64x36 frame gets ratio 1 and an ellipse shaped
  // like the frame. Roundness 100 gives the full aspect, which measures both axes in frame heights
  // and draws a true circle.
  const double ratio = aspect * (1.0 - 1080.0 / 1920.0) * v.roundness / 100.0 + aspect * 1080.0 / 1920.0;
  const double radius = 0.1 + 0.4 * v.size / 100.0;
  // Ten pixels as a fraction of the height, the width of the border at feather 0. Feather 100
  // widens it to 0.3; at height 40 and feather 50 it is 0.25 + 0.05 * 0.5 = 0.275.
  const double b = 10.0 / h;
  const double target = v.amount < 0 ? 0.0 : 1.0;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      Rgba c = in.At(x, y);
      // The inner light comes before the blend, so it brightens the picture but not the vignette
      // colour. A value of 30 multiplies by 2^0.15, about 1.11.
      for (int i = 0; i < 3; ++i) c[i] *= std::pow(2.0, v.innerlight * 0.005);
      // Samples at pixel centres, as a fragment shader does; without the half pixel the vignette
      // would sit off centre.
      const double u = (x + 0.5) / w, t = (y + 0.5) / h;
      const double len = std::hypot((u - 0.5) * ratio, t - 0.5);
      double alpha = SmoothStep(radius, radius + b + (0.3 - b) * v.feather / 100.0, len);
      // The strength follows a smooth step as well, not a straight line: an amount of 37 gives
      // about 0.31.
      alpha *= SmoothStep(0.0, 100.0, std::abs(v.amount));
      // Fully transparent pixels take no vignette, though their colour has already been brightened
      // above.
      if (c[3] == 0.0) alpha = 0.0;
      for (int i = 0; i < 3; ++i) c[i] += (target - c[i]) * alpha;
      // The vignette also makes the picture more opaque: at a blend of 0.5 an alpha of 0.6 becomes
      // 0.8.
      c[3] += (1.0 - c[3]) * alpha;
      out.At(x, y) = c;
    }
  }
  return out;
}

class VignetterTest : public BlockEffectGLTest {
 protected:
  std::shared_ptr<Vignetter> NewEffect() {
    return std::dynamic_pointer_cast<Vignetter>(
        std::make_shared<VignetterResource>()->CreateEffect(std::make_shared<FixedBlockDuration>()));
  }
  // Column 0 fully transparent, the rest partly or fully opaque.
  static Picture Pattern(bool hdr, int width, int height) {
    // HDR pictures go above 1.0 (green is 1.5), so a shader that clamps colours would fail the
    // comparison.
    const double scale = hdr ? 3.0 : 1.0;
    return MakePicture(width, height, hdr, [&](int x, int y) {
      return Rgba{scale * (0.2 + 0.5 * x / width), scale * 0.5, scale * (0.8 - 0.5 * y / height),
                  x == 0 ? 0.0 : (x % 2 ? 1.0 : 0.6)};
    });
  }
};

TEST_F(VignetterTest, MatchesTheReference) {
  struct Case {
    const char* name;
    bool hdr;
    int width, height;
    double amount, size, roundness, feather, innerlight;
    // The whole numbers the reference is given. Truncation is towards zero: -37.6 becomes -37,
    // where rounding down would give -38.
    VignetteValues received;
  };
  const Case cases[] = {
      {"black, hard 10-pixel border", false, 64, 36, -100, 100, 0, 0, 0, {-100, 100, 0, 0, 0}},
      {"white", false, 64, 36, 100, 100, 0, 0, 0, {100, 100, 0, 0, 0}},
      {"round, feathered, fractions truncated", false, 48, 40, -37.6, 60.9, 100, 50, 30, {-37, 60, 100, 50, 30}},
      {"HDR white with inner light", true, 64, 36, 80, 40, 30, 70, 100, {80, 40, 30, 70, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture picture = Pattern(c.hdr, c.width, c.height);
    auto effect = NewEffect();
    const TimeKey zero(0.0);
    ASSERT_TRUE(effect->GetAmountSetting()->SetValue(zero, ValueKey(c.amount)));
    effect->GetSizeSetting()->SetValue(zero, ValueKey(c.size));
    effect->GetRoundnessSetting()->SetValue(zero, ValueKey(c.roundness));
    effect->GetFeatherSetting()->SetValue(zero, ValueKey(c.feather));
    effect->GetInnerlightSetting()->SetValue(zero, ValueKey(c.innerlight));
    auto input = Upload(picture);
    auto output = effect->Render(Info(picture), {input});
    ASSERT_NE(output, input);
    ExpectMatches(Download(output, c.hdr), ReferenceVignette(picture, c.received), 1.0, c.name);
  }
}

// Keyed to 0 at the frame time the amount draws no vignette, but the inner light still
// brightens everything by sqrt(2); unkeyed at 0 nothing is drawn at all.
TEST_F(VignetterTest, InnerLightActsOnlyWhileTheAmountIsKeyed) {
  const Picture picture = Pattern(true, 32, 18);
  auto effect = NewEffect();
  effect->GetInnerlightSetting()->SetValue(TimeKey(0.0), ValueKey(100.0));
  auto input = Upload(picture);
  EXPECT_EQ(effect->Render(Info(picture), {input}), input);

  auto amount = effect->GetAmountSetting();
  // The first key keeps the value 0 and only the second gets -100, so at time 0 the amount is
  // keyed and yet zero.
  ASSERT_TRUE(amount->SetKeyTime(TimeKey(0.0)));
  ASSERT_TRUE(amount->SetKeyTime(TimeKey(1000.0)));
  ASSERT_TRUE(amount->SetValue(TimeKey(1000.0), ValueKey(-100.0)));
  auto info = Info(picture);
  info->times[2] = 0.0;
  auto output = effect->Render(info, {input});
  ASSERT_NE(output, input);
  Picture brighter = picture;
  // Only the colour is scaled: inner light 100 means 2^(100 * 0.005) = sqrt(2), and alpha must
  // come back unchanged.
  for (Rgba& p : brighter.pixels)
    for (int i = 0; i < 3; ++i) p[i] *= std::sqrt(2.0);
  ExpectMatches(Download(output, true), brighter, 1.0, "keyed at 0");

  // Switching the effect off wins over the keyed amount. An empty input list then has no frame to
  // pass through, so the result is null.
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), false);
  EXPECT_EQ(effect->Render(info, {input}), input);
  EXPECT_EQ(effect->Render(info, {}), nullptr);
}

}  // namespace
