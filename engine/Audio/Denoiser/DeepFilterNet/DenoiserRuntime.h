#pragma once
// The streaming DeepFilterNet runtime: three networks (encoder, ERB decoder, DF decoder) streamed
// one frame at a time, a spectral front end per channel, two spectrum delay lines, and the
// attenuation-limit and post-filter settings. Built from a DenoiserModel by Create.
//
// Threads: no locks and no threads of its own; one thread at a time (the audio node's thread),
// settings changed between frames. Errors throw DenoiserException; a failed frame leaves the
// runtime usable for later frames.

#include <complex>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "DenoiserModel.h"
#include "SpectralState.h"
#include "StreamingNetwork.h"

struct DenoiserRuntimeParams {
  size_t channels = 1;
  float beta = 0.0f;
  float attenuation_db = 100.0f;  // sign ignored
  float lsnr_min_db = -15.0f;
  float lsnr_max_erb_db = 35.0f;
  float lsnr_max_df_db = 35.0f;
  MaskReduction mask_reduction = MaskReduction::Max;
  bool post_filter_enabled = false;

  // A copy with beta stored, the post-filter enabled when beta > 0. beta must not be negative.
  DenoiserRuntimeParams EnablePostFilter(float newBeta) const;
};

// exp(-hop_size / sr / tau), rounded to the fewest decimals (from three) that stay below 1.
float ComputeNormAlpha(size_t sr, size_t hopSize, float tau);

using DenoiserSpectrum = std::vector<std::complex<float>>;  // [channels][freq_bins]

// Replaces bins below nbDf of `output` ([channels][freqBins]) by the sum over the first dfOrder
// delay-line entries weighted with the coefficients [channels][nbDf][dfOrder] (complex).
void ApplyDeepFilter(const std::deque<DenoiserSpectrum>& filterDelayLine, std::span<const std::complex<float>> coefs,
                     size_t nbDf, size_t dfOrder, size_t freqBins, std::span<std::complex<float>> output);

class DenoiserRuntime {
 public:
  struct SpectrumResult {
    float lsnr = 0.0f;
    std::optional<std::vector<float>> gains;                 // [gainRows][nb_erb]
    size_t gainRows = 0;
    std::optional<std::vector<std::complex<float>>> coefs;   // [channels][nb_df][df_order]
  };

  // Consumes the model: builds the three networks, reads the configuration, then Reset().
  static std::unique_ptr<DenoiserRuntime> Create(DenoiserModel model, const DenoiserRuntimeParams& params);

  void Reset();
  void SetAttenuationLimit(float db);
  void SetPostFilterBeta(float newBeta);

  // rows x hop_size samples each; input and output may be the same memory. Returns lsnr in dB.
  float ProcessFrame(const float* input, float* output, size_t rows);
  // Runs the networks on current_spectrum.
  SpectrumResult ProcessSpectrum();
  // Loads current_spectrum from interleaved (real, imaginary) floats, freq_bins per channel.
  void SetSpectrumBuffer(std::span<const float> spectrum);

  // The record. Sizes and settings are fixed by Create, except the settings the setters change.
  DenoiserSpectrum current_spectrum;       // [channels][freq_bins]
  std::vector<float> erb_features;         // [channels][nb_erb]
  DenoiserSpectrum spec_features;          // [channels][nb_df]
  std::unique_ptr<StreamingNetwork> encoder, erb_decoder, df_decoder;
  std::vector<SpectralState> spectral_states;
  std::deque<DenoiserSpectrum> gain_delay_line;
  std::deque<DenoiserSpectrum> filter_delay_line;
  std::optional<float> attenuation_factor;
  size_t total_lookahead = 0, df_lookahead = 0, conv_lookahead = 0, sr = 0, channels = 1, fft_size = 0,
         hop_size = 0, nb_erb = 0, min_nb_erb_freqs = 0, nb_df = 0, freq_bins = 0, df_order = 0;
  size_t silent_frames = 0;
  float beta = 0.0f, norm_alpha = 0.0f, lsnr_min_db = 0.0f, lsnr_max_erb_db = 0.0f, lsnr_max_df_db = 0.0f;
  bool post_filter_enabled = false;
  MaskReduction mask_reduction = MaskReduction::None;

 private:
  DenoiserRuntime() = default;
};
