/*
 * Checks a short-time spectrum processor against hand-worked numbers: how it groups bins into
 * bands, turns audio into spectra and back, and derives normalised features. The states that get
 * built use a 960-point transform with hop 480, so a spectrum has 960 / 2 + 1 = 481 bins, shared
 * by 32 bands. InitNormStates has to run before the feature calls, because they read and update
 * the running means it fills. The post filter needs no state and works on two plain rows of bins.
 */
#include "Audio/Denoiser/DeepFilterNet/SpectralState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "Audio/Denoiser/DeepFilterNet/DenoiserException.h"

namespace {
using Bins = std::vector<std::complex<float>>;
}

// The minimum width only moves bins among the first 13 bands: both rows give them 26 bins in
// total, and from the 14th band on the widths agree.
TEST(SpectralState, ErbBandWidthsMatchTheTables) {
  struct Case {
    size_t minFreqs;
    std::vector<size_t> widths;
  };
  const Case cases[] = {
      {2, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 5, 5, 7, 7, 8, 10, 12, 13, 15, 18, 20, 24, 28, 31, 37, 42, 50, 56, 67}},
      {1, {1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 7, 7, 8, 10, 12, 13, 15, 18, 20, 24, 28, 31, 37, 42, 50, 56, 67}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minFreqs);
    SpectralState state(48000, 960, 480, 32, c.minFreqs);
    EXPECT_EQ(state.band_widths, c.widths);
    EXPECT_EQ(std::accumulate(state.band_widths.begin(), state.band_widths.end(), size_t{0}), 481u);
  }
}

TEST(SpectralState, ConstructionComputesWindowNormAndNormStates) {
  SpectralState state(48000, 960, 480, 32, 2);
  EXPECT_FLOAT_EQ(state.WindowNorm(), 1.0f / 960.0f);
  EXPECT_TRUE(state.band_norm.empty());
  EXPECT_TRUE(state.spectrum_norm.empty());
  // Squares half a window apart must sum to one: a window applied before and after the transform
  // then adds back to the plain input when frames overlap by half.
  for (size_t k = 0; k < 480; ++k)
    EXPECT_NEAR(state.Window()[k] * state.Window()[k] + state.Window()[k + 480] * state.Window()[k + 480], 1.0, 1e-6);
  state.InitNormStates(96);
  ASSERT_EQ(state.band_norm.size(), 32u);
  ASSERT_EQ(state.spectrum_norm.size(), 96u);
  EXPECT_FLOAT_EQ(state.band_norm.front(), -60.0f);
  EXPECT_NEAR(state.band_norm.back(), -90.0f, 1e-4);
  EXPECT_FLOAT_EQ(state.spectrum_norm.front(), 0.001f);
  EXPECT_NEAR(state.spectrum_norm.back(), 0.0001f, 1e-9);
  // A second call replaces the earlier ramp instead of extending it. One value is the edge case of
  // a ramp, as there is no last element to step towards.
  state.InitNormStates(1);
  EXPECT_EQ(state.spectrum_norm, std::vector<float>{0.001f});
}

TEST(SpectralState, RefusesHopLargerThanHalfTheTransform) {
  try {
    // 481 * 2 = 962 exceeds 960, the smallest hop that breaks the rule.
    SpectralState state(48000, 960, 481, 32, 2);
    FAIL() << "constructed";
  } catch (const DenoiserException& e) {
    EXPECT_EQ(e.Message(), "assertion failed: hop_size * 2 <= fft_size");
  }
}

TEST(SpectralState, AnalysisThenSynthesisDelaysByOneHop) {
  constexpr size_t kHop = 480;
  SpectralState state(48000, 2 * kHop, kHop, 32, 2);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> input(kHop * 6);
  for (float& s : input) s = noise(random);
  std::vector<float> output(input.size());
  Bins spectrum(state.FreqBins());
  for (size_t f = 0; f < 6; ++f) {
    // Both calls carry half a frame over to the next hop, so hops must be passed in order and to
    // the same state.
    state.Analyse(std::span(input).subspan(f * kHop, kHop), spectrum);
    spectrum[0].imag(3.0f);  // a stray imaginary part in the first bin is ignored
    state.Synthesise(spectrum, std::span(output).subspan(f * kHop, kHop));
  }
  for (size_t k = 0; k < kHop; ++k) ASSERT_NEAR(output[k], 0.0f, 1e-7) << k;
  for (size_t k = kHop; k < output.size(); ++k) ASSERT_NEAR(output[k], input[k - kHop], 1e-5) << k;
}

TEST(SpectralState, ErbFeaturesOfSilenceAndComplexFeatures) {
  SpectralState state(48000, 960, 480, 32, 2);
  state.InitNormStates(4);
  Bins spectrum(481);
  std::vector<float> features(32);
  // Silence counts as -100 dB, not minus infinity. The factor 0.9 weights the old mean: -60 * 0.9
  // - 100 * 0.1 = -64.
  state.ErbFeatures(spectrum, features, 0.9f);
  // -100 dB against the running mean of -60 dB: mean -64, feature (-100 + 64) / 40.
  EXPECT_NEAR(state.band_norm[0], -64.0f, 1e-4);
  EXPECT_NEAR(features[0], -0.9f, 1e-5);

  Bins bins = {{3.0f, 4.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -2.0f}};
  Bins out(4);
  state.ComplexFeatures(bins, out, 0.5f);
  // The mean follows the magnitude, |3 + 4i| = 5, not its square, and is updated before it is
  // used: u0 = 2.5005, so the real part becomes 3 / 1.5813, about 1.897.
  const float u0 = 0.001f * 0.5f + 5.0f * 0.5f;
  EXPECT_NEAR(state.spectrum_norm[0], u0, 1e-6);
  EXPECT_NEAR(out[0].real(), 3.0f / std::sqrt(u0), 1e-5);
  EXPECT_NEAR(out[0].imag(), 4.0f / std::sqrt(u0), 1e-5);
  Bins tooShort(3);
  EXPECT_THROW(state.ComplexFeatures(bins, tooShort, 0.5f), DenoiserException);
}

TEST(SpectralState, BandGainsScaleEachBandsBins) {
  SpectralState state(48000, 960, 480, 32, 2);
  Bins spectrum(481, {1.0f, -1.0f});
  std::vector<float> gains(32);
  for (size_t b = 0; b < gains.size(); ++b) gains[b] = static_cast<float>(b);
  state.ApplyBandGains(spectrum, gains);
  // Bands lie end to end without gaps, so one running index over the widths visits the 481 bins in
  // order.
  size_t bin = 0;
  for (size_t b = 0; b < 32; ++b)
    for (size_t i = 0; i < state.band_widths[b]; ++i, ++bin) ASSERT_EQ(spectrum[bin], std::complex<float>(b, -float(b)));
  Bins shortRow(100);
  EXPECT_THROW(state.ApplyBandGains(shortRow, gains), DenoiserException);
}

TEST(SpectralState, PostFilterFiltersWholeGroupsOfFour) {
  Bins noisy(481, {1.0f, 0.0f});
  Bins enhanced(481, {0.5f, 0.0f});
  enhanced[1] = {2.0f, 0.0f};  // at least the noisy magnitude: g = 1, left as is
  // With both magnitudes zero the gain would be 0 / 0; the bin has to come out as zero, not NaN.
  noisy[2] = enhanced[2] = {0.0f, 0.0f};
  PostFilter(noisy, enhanced, 0.02f);
  // The gain is the ratio of magnitudes, 0.5 / 1. Its squared sine is 0.5, so the factor is 1.02 /
  // 1.04 and the bin drops to about 0.4904.
  const float g = 0.5f;
  const float sinG = std::sin(g * 3.14159265f / 2);
  const float expected = 0.5f * (1.02f / (1.0f + 0.02f / (sinG * sinG)));
  EXPECT_NEAR(enhanced[0].real(), expected, 1e-6);
  EXPECT_LT(enhanced[0].real(), 0.5f);
  EXPECT_FLOAT_EQ(enhanced[1].real(), 2.0f);
  EXPECT_EQ(enhanced[2], std::complex<float>(0.0f, 0.0f));
  EXPECT_NEAR(enhanced[479].real(), expected, 1e-6);
  // 481 is 120 groups of four plus one, so the last bin stays unfiltered.
  EXPECT_EQ(enhanced[480].real(), 0.5f);

  Bins unchanged(8, {0.25f, 0.0f});
  // A strength of zero makes the factor 1 / 1, which leaves the row alone.
  PostFilter(Bins(8, {1.0f, 0.0f}), unchanged, 0.0f);
  EXPECT_FLOAT_EQ(unchanged[3].real(), 0.25f);
}
