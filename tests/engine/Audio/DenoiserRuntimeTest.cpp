/*
 * Builds runtimes from one constant model whose configuration is edited per case, then checks the
 * sizes derived from it, the errors for bad settings and the setters for attenuation and
 * post-filter. Each case copies the shared model before changing it, so cases do not affect one
 * another. The deep filter is tested apart from the runtime, on spectra small enough to work out
 * by hand.
 */
#include "Audio/Denoiser/DeepFilterNet/DenoiserRuntime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Denoiser/DeepFilterNet/DenoiserException.h"
#include "DenoiserNets.h"

namespace {

// The constant nets: lsnr 10 dB, gains 1, coefficient 1 at tap 2 (df_order 5, lookaheads 2).
const DenoiserModel& ConstantModel() {
  // Loaded on first use and kept for the process. It is const, so tests edit a copy.
  static const DenoiserModel model = LoadDenoiserModel(DenoiserArchive("{}"));
  return model;
}

// Takes the model by value because Create consumes it; callers move in the copy they have edited.
std::unique_ptr<DenoiserRuntime> CreateWith(DenoiserModel model, const DenoiserRuntimeParams& params = {}) {
  return DenoiserRuntime::Create(std::move(model), params);
}

}  // namespace

TEST(DenoiserRuntime, CreateReadsTheConfiguration) {
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, const char*, const char*>> changes;  // section, key, value ("" erases)
    size_t totalLookahead, gainLine, filterLine, dfOrder;
    float normAlpha;
  };
  // In these rows the filter line is df_order long and the gain line df_order + 2: 5 gives 7, 6
  // gives 8, 4 gives 6. A df_lookahead of 3 raises the total lookahead but neither line. A
  // df_order in df wins over the one in deepfilternet, and a given norm_alpha makes norm_tau
  // unnecessary.
  const Case cases[] = {
      {"as written", {}, 2, 7, 5, 5, 0.99f},
      {"df lookahead 3", {{"deepfilternet", "df_lookahead", "3"}}, 3, 7, 5, 5, 0.99f},
      {"df_order only in deepfilternet", {{"df", "df_order", ""}, {"deepfilternet", "df_order", "6"}}, 2, 8, 6, 6, 0.99f},
      {"df_order in both", {{"df", "df_order", "4"}, {"deepfilternet", "df_order", "6"}}, 2, 6, 4, 4, 0.99f},
      {"norm_alpha given", {{"df", "norm_alpha", "0.5"}, {"df", "norm_tau", ""}}, 2, 7, 5, 5, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DenoiserModel model = ConstantModel();
    for (const auto& [section, key, value] : c.changes) {
      if (*value) model.config.sections[section][key] = value;
      else model.config.sections[section].erase(key);
    }
    auto rt = CreateWith(std::move(model));
    EXPECT_EQ(rt->hop_size, 480u);
    // A 960-point transform of real samples has 960 / 2 + 1 = 481 bins.
    EXPECT_EQ(rt->freq_bins, 481u);
    EXPECT_EQ(rt->total_lookahead, c.totalLookahead);
    EXPECT_EQ(rt->df_order, c.dfOrder);
    EXPECT_EQ(rt->gain_delay_line.size(), c.gainLine);
    EXPECT_EQ(rt->filter_delay_line.size(), c.filterLine);
    EXPECT_FLOAT_EQ(rt->norm_alpha, c.normAlpha);
    EXPECT_EQ(rt->spectral_states.size(), 1u);
    EXPECT_EQ(rt->spectral_states[0].spectrum_norm.size(), 96u);
    EXPECT_EQ(rt->current_spectrum.size(), 481u);
    EXPECT_EQ(rt->silent_frames, 0u);
  }
}

TEST(DenoiserRuntime, CreateFailures) {
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, const char*, const char*>> changes;
    // The changes reach only the configuration, so emptying a network needs a flag of its own.
    bool dropDfDecoder;
    std::string error;
  };
  // The model type is compared with case. norm_tau is required here because no norm_alpha is
  // given. A hop of 480 just fits, as 480 * 2 = 960; 481 * 2 = 962 is over the transform size.
  const Case cases[] = {
      {"deprecated type", {{"train", "model", "deepfilternet2"}}, false,
       "DeepFilterNet2 models are deprecated. Please use version v0.3.1 for these models."},
      {"other case", {{"train", "model", "DeepFilterNet3"}}, false, "Unsupported model type DeepFilterNet3"},
      {"missing key", {{"df", "hop_size", ""}}, false, "Missing key hop_size in section df"},
      {"missing norm_tau", {{"df", "norm_tau", ""}}, false, "Missing key norm_tau in section df"},
      {"not a number", {{"df", "sr", "48k"}}, false, "invalid digit found in string: sr = 48k"},
      {"missing DF decoder", {}, true, "DF decoder network: the model is empty"},
      {"hop over half the transform", {{"df", "hop_size", "481"}}, false, "assertion failed: hop_size * 2 <= fft_size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DenoiserModel model = ConstantModel();
    for (const auto& [section, key, value] : c.changes) {
      if (*value) model.config.sections[section][key] = value;
      else model.config.sections[section].erase(key);
    }
    if (c.dropDfDecoder) model.df_decoder_bytes.clear();
    try {
      CreateWith(std::move(model));
      // Without this line a creation that wrongly succeeds would let the case pass unnoticed.
      ADD_FAILURE() << "created";
    } catch (const DenoiserException& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
  // A whole section is gone here, and only the exception type is checked, not its text.
  DenoiserModel noSection = ConstantModel();
  noSection.config.sections.erase("deepfilternet");
  EXPECT_THROW(CreateWith(std::move(noSection)), DenoiserException);
}

TEST(DenoiserRuntime, NormAlphaAttenuationAndBeta) {
  // A hop of 480 at 48 kHz lasts 0.01 s. exp(-0.01) is 0.99005, and the expected 0.990 is that
  // rounded to three decimals. With 100 as the time constant, three decimals would round
  // exp(-0.0001) up to 1, so a fourth has to be kept.
  EXPECT_FLOAT_EQ(ComputeNormAlpha(48000, 480, 1.0f), 0.990f);
  EXPECT_FLOAT_EQ(ComputeNormAlpha(48000, 480, 100.0f), 0.9999f);

  auto rt = CreateWith(ConstantModel());
  EXPECT_FALSE(rt->attenuation_factor.has_value());  // the default 100 dB
  struct Limit {
    float db;
    std::optional<float> factor;
  };
  // The factor is 10^(-|dB| / 20): 6 and -6 both give 10^-0.3 = 0.501187. From 100 dB up in
  // magnitude there is no limit and no factor. 0.005 dB would work out at 0.99942, which the
  // tolerance rejects, so such a small limit has to become exactly 1.
  const Limit limits[] = {{100, std::nullopt}, {-100, std::nullopt}, {250, std::nullopt}, {6, 0.501187f},
                          {12, 0.251189f},     {-6, 0.501187f},      {0.005f, 1.0f},      {0, 1.0f}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.db);
    rt->SetAttenuationLimit(l.db);
    ASSERT_EQ(rt->attenuation_factor.has_value(), l.factor.has_value());
    if (l.factor) {
      EXPECT_NEAR(*rt->attenuation_factor, *l.factor, 1e-6);
    }
  }
  struct Beta {
    float beta;
    float stored;
    bool enabled;
  };
  // One runtime takes all the values in turn, so the rows after 0.02 also show the post-filter
  // being switched off again. NaN must be stored as 0; a NaN kept in beta would not even equal
  // itself.
  const Beta betas[] = {{0.02f, 0.02f, true}, {0.0f, 0.0f, false}, {-0.5f, 0.0f, false}, {NAN, 0.0f, false}};
  for (const Beta& b : betas) {
    SCOPED_TRACE(b.beta);
    rt->SetPostFilterBeta(b.beta);
    EXPECT_EQ(rt->beta, b.stored);
    EXPECT_EQ(rt->post_filter_enabled, b.enabled);
  }
  DenoiserRuntimeParams params;
  EXPECT_TRUE(params.EnablePostFilter(0.02f).post_filter_enabled);
  EXPECT_FALSE(params.EnablePostFilter(0.0f).post_filter_enabled);
}

TEST(DenoiserRuntime, DeepFilterWeightsTheDelayedSpectra) {
  // Two channels, 3 bins, nb_df 2, df_order 2: bin f of channel c sums X_k * C[c][f][k].
  std::deque<DenoiserSpectrum> line = {
      {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}},
      {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}},
  };
  // Read in pairs, one weight per delayed spectrum: channel 0 bin 0, channel 0 bin 1, then the
  // same for channel 1. Bin 2 has no weights in either channel.
  std::vector<std::complex<float>> coefs = {{1, 0}, {0, 1}, {2, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 0}, {1, 0}};
  // The 9s must be overwritten, not added to, while the 7s and 8s mark the bins that have to
  // survive.
  DenoiserSpectrum out = {{9, 9}, {9, 9}, {7, 7}, {9, 9}, {9, 9}, {8, 8}};
  ApplyDeepFilter(line, coefs, 2, 2, 3, out);
  EXPECT_EQ(out[0], std::complex<float>(1, 0) + std::complex<float>(0, 1) * std::complex<float>(0, 1));
  EXPECT_EQ(out[1], std::complex<float>(4, 0));
  EXPECT_EQ(out[2], std::complex<float>(7, 7));  // above nb_df: kept
  // Channel 1 starts at index 3. Its first weight is 0, so only the second spectrum counts: 4i *
  // (1 + i) = -4 + 4i.
  EXPECT_EQ(out[3], std::complex<float>(0, 4) * std::complex<float>(1, 1));
  EXPECT_EQ(out[4], std::complex<float>(5, 0) + std::complex<float>(0, 5));
  EXPECT_EQ(out[5], std::complex<float>(8, 8));
}
