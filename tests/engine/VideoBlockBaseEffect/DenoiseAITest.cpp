/*
 * Checks the denoise effect pixel by pixel against a slow CPU version of the same filter, and pins
 * down when it hands its input on. A case builds a small synthetic picture, uploads it, renders it
 * through an effect made by the resource, downloads the result and compares it with the reference
 * or with a value worked out by hand. The effect starts switched off, so a test has to enable it
 * before it expects filtering.
 */
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BlockEffectTestSupport.h"
#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAIResource.h"
#include "plugin_base/EffectSetting.h"

namespace {

// NL-means in double over edge-clamped reads, HDR samples compared and averaged in PQ BT.2020.
Picture ReferenceDenoise(const Picture& in, int ds, int searchRadius, double h) {
  auto sample = [&](int x, int y) { return in.hdr ? ReferenceToPQ2020(in.Clamped(x, y)) : in.Clamped(x, y); };
  auto luminance = [&](int x, int y) {
    const Rgba c = sample(x, y);
    return 0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2];
  };
  Picture out = in;
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      const Rgba centre = sample(x, y);
      double weightSum = 0.0, maxWeight = 0.0;
      double colour[3] = {0.0, 0.0, 0.0};
      for (int dy = -searchRadius; dy <= searchRadius; ++dy) {
        for (int dx = -searchRadius; dx <= searchRadius; ++dx) {
          // The centre's patch distance is 0, so it would weigh 1 whatever the noise. It is left
          // out here and gets the largest neighbour weight after the search.
          if (dx == 0 && dy == 0) continue;
          double sum = 0.0;
          for (int py = -ds; py <= ds; ++py) {
            for (int px = -ds; px <= ds; ++px) {
              // Scaled to 8-bit levels, which makes h a number of levels too: a difference of 10
              // levels on every pixel at h = 10 gives exp(-100 / 100).
              const double d = (luminance(x + dx + px, y + dy + py) - luminance(x + px, y + py)) * 255.0;
              sum += d * d;
            }
          }
          const double q = std::exp(-(sum / ((2 * ds + 1) * (2 * ds + 1))) / (h * h));
          maxWeight = std::max(maxWeight, q);
          weightSum += q;
          const Rgba p = sample(x + dx, y + dy);
          for (int c = 0; c < 3; ++c) colour[c] += p[c] * q;
        }
      }
      weightSum += maxWeight;
      Rgba result = centre;
      // If every neighbour weight underflows to 0, dividing would give NaN, so the centre is kept
      // as it is.
      if (maxWeight > 0.0 && weightSum > 0.0) {
        for (int c = 0; c < 3; ++c) result[c] = (colour[c] + centre[c] * maxWeight) / weightSum;
      }
      out.At(x, y) = in.hdr ? ReferenceFromPQ2020(result) : result;
    }
  }
  return out;
}

class DenoiseAITest : public BlockEffectGLTest {
 protected:
  std::shared_ptr<DenoiseAI> NewEffect() {
    return std::dynamic_pointer_cast<DenoiseAI>(
        std::make_shared<DenoiseAIResource>()->CreateEffect(std::make_shared<FixedBlockDuration>()));
  }
  // Hands the uploaded frame back through input, so that a test can tell by pointer whether the
  // effect returned that frame or a new one.
  std::shared_ptr<VideoFrame> Run(DenoiseAI& effect, const Picture& picture, std::shared_ptr<VideoFrame>* input) {
    *input = Upload(picture);
    return effect.Render(Info(picture), {*input});
  }
};

TEST_F(DenoiseAITest, MatchesTheReferenceOnNoisyFrames) {
  struct Case {
    const char* name;
    bool hdr;
    int ds, searchRadius;
    float strength;
  };
  const Case cases[] = {
      {"SDR defaults", false, 1, 3, 10.0f},
      {"SDR 5x5 patches, weak", false, 2, 2, 4.5f},
      {"SDR wide search", false, 2, 5, 16.0f},
      {"HDR defaults", true, 1, 3, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double scale = c.hdr ? 3.0 : 1.0;
    // Patch radius 2 plus search radius 5 reaches 7 pixels. In 12 rows every pixel then reads past
    // the top or bottom edge, so the wide case also exercises the clamping.
    const Picture picture = MakePicture(16, 12, c.hdr, [&](int x, int y) {
      return Rgba{scale * (0.2 + 0.04 * x + 0.03 * Noise(x, y, 0)), scale * (0.3 + 0.03 * y + 0.03 * Noise(x, y, 1)),
                  scale * (0.5 + 0.03 * Noise(x, y, 2)), 0.25 + 0.05 * y};
    });
    auto effect = NewEffect();
    ASSERT_NE(effect, nullptr);
    effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
    effect->GetTemplateRadiusSetting()->SetValue(TimeKey(0.0), c.ds);
    effect->GetSearchRadiusSetting()->SetValue(TimeKey(0.0), c.searchRadius);
    effect->GetStrengthSetting()->SetValue(TimeKey(0.0), c.strength);
    std::shared_ptr<VideoFrame> input;
    auto output = Run(*effect, picture, &input);
    ASSERT_NE(output, nullptr);
    // Rules out a pass-through before any pixels are compared.
    ASSERT_NE(output, input);
    ExpectMatches(Download(output, c.hdr), ReferenceDenoise(picture, c.ds, c.searchRadius, c.strength), 1.0, c.name);
  }
}

// Columns alternating by 10 levels: patches one column apart differ by 10 levels on every pixel,
// a mean squared difference of 100, so at strength 10 they weigh exp(-1) against 1 for patches
// two columns apart. A flat frame weighs everything 1 and comes back as it was.
TEST_F(DenoiseAITest, StripesWeighByExpMinusOneAndAFlatFrameStays) {
  const double low = 100.0 / 255.0, high = 110.0 / 255.0;
  const Picture stripes = MakePicture(24, 8, false, [&](int x, int) {
    const double v = x % 2 == 0 ? low : high;
    return Rgba{v, v, v, 1.0};
  });
  // Radii and strength stay at their defaults, so the expected value below also pins a search
  // radius of 3 and a strength of 10. The patch radius has no influence on it.
  auto effect = NewEffect();
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
  std::shared_ptr<VideoFrame> input;
  const Picture out = Download(Run(*effect, stripes, &input), false);
  ASSERT_EQ(out.width, 24);
  // Search columns -3..3: even ones (21 positions with the centre) equal, odd ones (28) differ.
  const double e = std::exp(-1.0);
  // Search radius 3 plus patch radius 1 reaches 4 columns, so columns 4 to 19 stay inside the 24.
  // Nearer the edge, clamped reads repeat a column and break the alternation.
  for (int x = 4; x < 20; ++x) {
    const double own = x % 2 == 0 ? low : high, other = x % 2 == 0 ? high : low;
    // 28 * exp(-1) is about 10.30, so a column of level 100 becomes (2100 + 1133) / 31.30, about
    // 103.3, and one of level 110 about 106.7.
    const double expected = (21.0 * own + 28.0 * e * other) / (21.0 + 28.0 * e);
    for (int y = 0; y < 8; ++y) ASSERT_NEAR(out.At(x, y)[1], expected, 1.0 / 255.0) << x << ", " << y;
  }

  const Picture flat = MakePicture(16, 12, false, [](int, int) { return Rgba{0.2, 0.6, 0.8, 0.5}; });
  ExpectMatches(Download(Run(*effect, flat, &input), false), flat, 1.0, "flat");
}

// At strength 0 the weight exp(-D / 0) is undefined: the picture is handed on untouched.
TEST_F(DenoiseAITest, OffOrAtStrengthZeroHandsThePictureOn) {
  const Picture picture = MakePicture(16, 12, false, [](int x, int y) { return Rgba{0.1 * (x % 3), 0.1 * (y % 4), 0.5, 1.0}; });
  auto effect = NewEffect();
  std::shared_ptr<VideoFrame> input;
  // Compares pointers: the very same frame must come back, not an equal copy.
  EXPECT_EQ(Run(*effect, picture, &input), input) << "off by default";
  effect->GetEnabledSetting()->SetValue(TimeKey(0.0), true);
  effect->GetStrengthSetting()->SetValue(TimeKey(0.0), 0.0f);
  EXPECT_EQ(Run(*effect, picture, &input), input);
  EXPECT_EQ(effect->Render(Info(picture), {}), nullptr);
}

}  // namespace
