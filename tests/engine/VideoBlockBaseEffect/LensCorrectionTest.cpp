/*
 * Renders the lens correction effect and compares the result with a double-precision model of the
 * same radial mapping. The first coefficient comes from the fixed lens profile and the second from
 * the effect's adjustment setting, and both go into the model as well. Other tests pin the
 * profile's coefficient and the cases in which nothing is rendered.
 */
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BlockEffectTestSupport.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrectionResource.h"
#include "VideoBlockBaseEffect/effects/LensCorrection/LensProfile.h"
#include "plugin_base/EffectSetting.h"

namespace {

// The radial mapping in double: each output pixel reads the input (bilinear, edge-clamped) at
// its offset from the centre scaled by 1 + k1 r^2 + k2 r^4.
Picture ReferenceLens(const Picture& in, double k1, double k2) {
  Picture out = in;
  const double w = in.width, h = in.height;
  // Half the diagonal, so rho is 1 at the exact corner of the frame. For 64 x 48 this is 80 / 2 =
  // 40.
  const double r0 = std::sqrt(w * w + h * h) / 2.0;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      // Offsets are taken from pixel centres: pixel (63, 47) of a 64 x 48 frame lies at (31.5,
      // 23.5), which gives rho2 = 1544.5 / 1600, about 0.965.
      const double dx = (x + 0.5 - w / 2.0), dy = (y + 0.5 - h / 2.0);
      const double rho2 = (dx * dx + dy * dy) / (r0 * r0);
      const double factor = 1.0 + k1 * rho2 + k2 * rho2 * rho2;
      out.At(x, y) = in.Bilinear(0.5 + dx * factor / w, 0.5 + dy * factor / h);
    }
  }
  return out;
}

class LensCorrectionTest : public BlockEffectGLTest {
 protected:
  std::shared_ptr<LensCorrection> NewEffect() {
    return std::dynamic_pointer_cast<LensCorrection>(
        std::make_shared<LensCorrectionResource>()->CreateEffect(std::make_shared<FixedBlockDuration>()));
  }
};

TEST_F(LensCorrectionTest, TheFixedProfileGivesTheFirstCoefficient) {
  const LensProfile profile(nullptr);
  EXPECT_FLOAT_EQ(profile.K1(), -0.19377033f);
  // With the default adjustment a corner shows the input at about 0.8282 of its offset.
  EXPECT_NEAR(1.0 + profile.K1() + 0.022, 0.8282, 1e-4);
}

TEST_F(LensCorrectionTest, MatchesTheReferenceFromCentreToCorner) {
  struct Case {
    const char* name;
    bool hdr;
    float k2;
  };
  // At the corner pixel the factor is about 1.74 for k2 = 1, so it reads outside the frame, and
  // about -0.12 for k2 = -1, where the negative sign takes the sample across the centre.
  const Case cases[] = {
      {"SDR default adjustment", false, 0.022f},
      {"SDR maximum: corners read outside the frame", false, 1.0f},
      {"SDR minimum: corners read across the centre", false, -1.0f},
      {"HDR default adjustment", true, 0.022f},
  };
  const double k1 = LensProfile(nullptr).K1();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double scale = c.hdr ? 4.0 : 1.0;
    const Picture picture = MakePicture(64, 48, c.hdr, [&](int x, int y) {
      // Red rises along x and green along y, so a rendered value tells which position was sampled.
      // The blue checks of 8 pixels add hard edges.
      return Rgba{scale * x / 63.0, scale * y / 47.0, scale * (((x / 8 + y / 8) % 2) ? 0.9 : 0.1), 0.5 + 0.01 * (x % 16)};
    });
    auto effect = NewEffect();
    effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
    effect->GetAdjustValueSetting()->SetValue(TimeKey(0.0), c.k2);
    auto input = Upload(picture);
    auto output = effect->Render(Info(picture), {input});
    ASSERT_NE(output, input);
    const Picture rendered = Download(output, c.hdr);
    const Picture reference = ReferenceLens(picture, k1, c.k2);
    ExpectMatches(rendered, reference, 2.0, c.name);
    if (!c.hdr && c.k2 == 0.022f) {
      // The centre stays; the corner pixel (rho 0.98) reads the ramps about 0.83 of the way out.
      EXPECT_NEAR(rendered.At(32, 24)[0], picture.At(32, 24)[0], 1.5 / 255.0);
      const double rho2 = (31.5 * 31.5 + 23.5 * 23.5) / (40.0 * 40.0);
      const double factor = 1.0 + k1 * rho2 + 0.022 * rho2 * rho2;
      EXPECT_NEAR(factor, 0.8335, 1e-3);
      // Turns the sample position back into a ramp value: 31.5 + 31.5 * 0.8335 is about 57.75, and
      // divided by 63 about 0.917, where the uncorrected pixel would be 1.
      EXPECT_NEAR(rendered.At(63, 47)[0], ((0.5 + 31.5 * factor / 64.0) * 64.0 - 0.5) / 63.0, 2.0 / 255.0);
      EXPECT_NEAR(rendered.At(63, 47)[1], ((0.5 + 23.5 * factor / 48.0) * 48.0 - 0.5) / 47.0, 2.0 / 255.0);
    }
  }
}

TEST_F(LensCorrectionTest, OffOrWithoutVideoStreamHandsThePictureOn) {
  const Picture picture = MakePicture(16, 12, false, [](int x, int y) { return Rgba{x / 15.0, y / 11.0, 0.5, 1.0}; });
  auto effect = NewEffect();
  auto input = Upload(picture);
  EXPECT_EQ(effect->Render(Info(picture), {input}), input) << "off by default";
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
  auto info = Info(picture);
  // The effect has been switched on by now, so it is the missing stream that makes it return the
  // input.
  info->videoStream.reset();
  EXPECT_EQ(effect->Render(info, {input}), input);
  // With no input frame there is nothing to hand on, and the result is null.
  EXPECT_EQ(effect->Render(Info(picture), {}), nullptr);
}

}  // namespace
