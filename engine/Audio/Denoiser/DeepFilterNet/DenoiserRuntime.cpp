/*
 * Enhances audio one frame at a time with three networks. Create builds them, copies sizes from
 * the configuration and calls Reset, which fills both delay lines with zeros. ProcessFrame
 * analyses the input into current_spectrum, queues it on both lines and lets ProcessSpectrum
 * compute features, lsnr, gains and coefficients; it then applies these to a delayed spectrum and
 * synthesises the output. current_spectrum is shared scratch: it holds the newest noisy frame
 * while the networks run and the enhanced frame afterwards.
 */
#include "DenoiserRuntime.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "DenoiserException.h"
#include "DenoiserLog.h"

namespace {

// Log text only: {1, 2, kTimeAxis, 96} becomes "1, 2, S, 96".
std::string ShapeText(const std::vector<int64_t>& shape) {
  std::string text;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i) text += ", ";
    text += shape[i] == StreamingNetwork::kTimeAxis ? "S" : std::to_string(shape[i]);
  }
  return text;
}

// Gives the fewest digits that read back as the same float, so 0.02f prints as "0.02". to_chars
// writes no terminator, so the length comes from result.ptr.
std::string ShortestText(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// Absent: no limit; 1.0: frames pass through.
std::optional<float> AttenuationFactor(float db, bool atCreation) {
  // Only the size of the limit counts, so -12 and 12 mean the same.
  const float limit = std::fabs(db);
  if (limit >= 100.0f) return std::nullopt;
  // Returns exactly 1.0, which ProcessFrame compares with ==. The pow below cannot reach it: the
  // smallest limit that gets there, 0.01 dB, gives about 0.9988.
  if (limit < 0.01f) {
    DENOISER_LOG(DenoiserLogLevel::Warn, "Attenuation limit too strong. No noise reduction will be performed");
    return 1.0f;
  }
  if (atCreation)
    DENOISER_LOG(DenoiserLogLevel::Info, StringFormat("Running with an attenuation limit of %.0f dB", limit));
  else
    DENOISER_LOG(DenoiserLogLevel::Debug, StringFormat("Setting attenuation limit to %.1f dB", limit));
  // The share of the noisy spectrum mixed back into the result: 20 dB gives 0.1.
  return std::pow(10.0f, -limit / 20.0f);
}

}  // namespace

// A beta of 0 is stored but leaves the flag as it was, unlike SetPostFilterBeta, which switches
// the filter off.
DenoiserRuntimeParams DenoiserRuntimeParams::EnablePostFilter(float newBeta) const {
  DenoiserRuntimeParams copy = *this;
  copy.beta = newBeta;
  if (newBeta > 0.0f) copy.post_filter_enabled = true;
  return copy;
}

// The result must stay below 1, or the running means it weights would never move. With hop 480 at
// 48000 Hz, tau 1 gives 0.99005 and returns 0.99. With tau 100, a is 0.9999: three decimals round
// to 1.0, so four are used and 0.9999 is returned.
float ComputeNormAlpha(size_t sr, size_t hopSize, float tau) {
  const float dt = static_cast<float>(hopSize) / static_cast<float>(sr);
  const float a = std::exp(-dt / tau);
  float rounded = a;
  // The first pass multiplies this to 1000, matching p = 3; the last reaches 10^9, which still
  // fits int32_t.
  int32_t power = 100;
  for (int p = 3; p <= 9; ++p) {
    power *= 10;
    const auto scale = static_cast<float>(power);
    rounded = std::round(a * scale) / scale;
    if (rounded < 1.0f) return rounded;
  }
  return rounded;
}

// `output` must not share memory with the delay line, because it is cleared before the line is
// read. The channel count comes from the newest entry.
void ApplyDeepFilter(const std::deque<DenoiserSpectrum>& filterDelayLine, std::span<const std::complex<float>> coefs,
                     size_t nbDf, size_t dfOrder, size_t freqBins, std::span<std::complex<float>> output) {
  if (filterDelayLine.empty() || freqBins == 0) THROW_DENOISER("The deep filter has no spectra");
  const size_t channels = filterDelayLine.back().size() / freqBins;
  if (nbDf > freqBins || output.size() < channels * freqBins || coefs.size() < channels * nbDf * dfOrder)
    THROW_DENOISER("The deep filter's sizes do not fit the spectrum");
  // Only bins below nbDf are cleared; those above keep what the band gains left there.
  for (size_t c = 0; c < channels; ++c) std::fill_n(output.begin() + c * freqBins, nbDf, std::complex<float>());
  // Tap k belongs to entry k, counted from the oldest. With nbDf 96 and dfOrder 5, channel 0, bin
  // 2, tap 1 uses coefficient (0 * 96 + 2) * 5 + 1 = 11.
  for (size_t k = 0; k < dfOrder && k < filterDelayLine.size(); ++k) {
    const DenoiserSpectrum& x = filterDelayLine[k];
    if (x.size() < channels * freqBins) THROW_DENOISER("The deep filter's sizes do not fit the spectrum");
    for (size_t c = 0; c < channels; ++c)
      for (size_t f = 0; f < nbDf; ++f)
        output[c * freqBins + f] += x[c * freqBins + f] * coefs[(c * nbDf + f) * dfOrder + k];
  }
}

std::unique_ptr<DenoiserRuntime> DenoiserRuntime::Create(DenoiserModel model, const DenoiserRuntimeParams& params) {
  // Refers into the by-value `model`, so it stays valid after the network bytes are cleared below.
  const DenoiserConfig& config = model.config;
  if (!config.Find("deepfilternet")) THROW_DENOISER("Missing section deepfilternet");
  if (!config.Find("df")) THROW_DENOISER("Missing section df");
  // The constructor is private, so make_unique cannot be used.
  std::unique_ptr<DenoiserRuntime> rt(new DenoiserRuntime());
  const auto channels = static_cast<int64_t>(params.channels);
  constexpr int64_t S = StreamingNetwork::kTimeAxis;

  {
    DENOISER_LOG(DenoiserLogLevel::Debug, "Start init encoder.");
    const auto nbErb = static_cast<int64_t>(config.GetSize("df", "nb_erb"));
    const auto nbDf = static_cast<int64_t>(config.GetSize("df", "nb_df"));
    // ProcessSpectrum picks the outputs by position: 0 to 3 are e0 to e3, 4 is emb, 5 is c0 and 6
    // is lsnr. Reordering this list means changing the indices there. The inputs likewise follow
    // the order of its Run call.
    StreamingNetwork::Layout layout{"encoder",
                                {{"feat_erb", {channels, 1, S, nbErb}}, {"feat_spec", {channels, 2, S, nbDf}}},
                                {"e0", "e1", "e2", "e3", "emb", "c0", "lsnr"}};
    DENOISER_LOG(DenoiserLogLevel::Debug, "Encoder input: \n feat_erb  [" + ShapeText(layout.inputs[0].shape) +
                                              "]\n feat_spec [" + ShapeText(layout.inputs[1].shape) + "]");
    rt->encoder = StreamingNetwork::Create(model.encoder_bytes, layout);
    DENOISER_LOG(DenoiserLogLevel::Info, "Init encoder");
  }
  {
    DENOISER_LOG(DenoiserLogLevel::Debug, "Start init ERB decoder.");
    const auto nbErb = static_cast<int64_t>(config.GetSize("df", "nb_erb"));
    const auto convCh = static_cast<int64_t>(config.GetSize("deepfilternet", "conv_ch"));
    // ProcessSpectrum passes emb, e3, e2, e1, e0 in this order. With conv_ch 64 and nb_erb 32, emb
    // is 512 wide, e3 and e2 are 8, e1 is 16 and e0 is 32. The divisions are integer ones.
    StreamingNetwork::Layout layout{"ERB decoder",
                                {{"emb", {channels, S, convCh * nbErb / 4}},
                                 {"e3", {channels, convCh, S, nbErb / 4}},
                                 {"e2", {channels, convCh, S, nbErb / 4}},
                                 {"e1", {channels, convCh, S, nbErb / 2}},
                                 {"e0", {channels, convCh, S, nbErb}}},
                                {},
                                params.mask_reduction,
                                params.channels};
    DENOISER_LOG(DenoiserLogLevel::Debug,
                 "ERB decoder input: \n emb [" + ShapeText(layout.inputs[0].shape) + "]\n e3  [" +
                     ShapeText(layout.inputs[1].shape) + "]\n e2  [" + ShapeText(layout.inputs[2].shape) + "]\n e1  [" +
                     ShapeText(layout.inputs[3].shape) + "]\n e0  [" + ShapeText(layout.inputs[4].shape) + "]");
    rt->erb_decoder = StreamingNetwork::Create(model.erb_decoder_bytes, layout);
    DENOISER_LOG(DenoiserLogLevel::Info, "Init ERB decoder");
  }
  {
    DENOISER_LOG(DenoiserLogLevel::Debug, "Start init DF decoder.");
    const auto nbErb = static_cast<int64_t>(config.GetSize("df", "nb_erb"));
    const auto nbDf = static_cast<int64_t>(config.GetSize("df", "nb_df"));
    const auto convCh = static_cast<int64_t>(config.GetSize("deepfilternet", "conv_ch"));
    StreamingNetwork::Layout layout{"DF decoder",
                                {{"emb", {channels, S, convCh * nbErb / 4}}, {"c0", {channels, convCh, S, nbDf}}},
                                {"coefs"}};
    DENOISER_LOG(DenoiserLogLevel::Debug, "DF decoder input: \n emb [" + ShapeText(layout.inputs[0].shape) +
                                              "]\n c0  [" + ShapeText(layout.inputs[1].shape) + "]");
    rt->df_decoder = StreamingNetwork::Create(model.df_decoder_bytes, layout);
    DENOISER_LOG(DenoiserLogLevel::Info, "Init DF decoder");
  }
  model.encoder_bytes.clear();
  model.erb_decoder_bytes.clear();
  model.df_decoder_bytes.clear();

  rt->sr = config.GetSize("df", "sr");
  rt->hop_size = config.GetSize("df", "hop_size");
  rt->fft_size = config.GetSize("df", "fft_size");
  rt->min_nb_erb_freqs = config.GetSize("df", "min_nb_erb_freqs");
  rt->nb_erb = config.GetSize("df", "nb_erb");
  rt->nb_df = config.GetSize("df", "nb_df");
  rt->df_order = config.GetSizeDfElseDeepFilterNet("df_order");
  rt->conv_lookahead = config.GetSize("deepfilternet", "conv_lookahead");
  rt->df_lookahead = config.GetSizeDfElseDeepFilterNet("df_lookahead");
  // A given norm_alpha takes precedence; norm_tau is read, and therefore required, only without
  // it.
  if (config.Has("df", "norm_alpha"))
    rt->norm_alpha = config.GetFloat("df", "norm_alpha");
  else
    rt->norm_alpha = ComputeNormAlpha(rt->sr, rt->hop_size, config.GetFloat("df", "norm_tau"));
  rt->attenuation_factor = AttenuationFactor(params.attenuation_db, true);
  // The bins of a real transform, both ends included: 960 gives 481. Reset needs this value.
  rt->freq_bins = rt->fft_size / 2 + 1;

  // Tested after the networks are built, so a model of another type may fail in
  // StreamingNetwork::Create first.
  const std::string& type = config.Get("train", "model");
  if (type == "deepfilternet2")
    THROW_DENOISER("DeepFilterNet2 models are deprecated. Please use version v0.3.1 for these models.");
  if (type != "deepfilternet3") THROW_DENOISER("Unsupported model type " + type);
  rt->total_lookahead = std::max(rt->conv_lookahead, rt->df_lookahead);
  DENOISER_LOG(DenoiserLogLevel::Info,
               "Running with model type " + type + " lookahead " + std::to_string(rt->total_lookahead));

  // The state of the first channel; Reset appends the others.
  rt->spectral_states.emplace_back(rt->sr, rt->fft_size, rt->hop_size, rt->nb_erb, rt->min_nb_erb_freqs);
  rt->spectral_states.back().InitNormStates(rt->nb_df);
  rt->silent_frames = 0;
  rt->channels = params.channels;
  rt->beta = params.beta;
  rt->lsnr_min_db = params.lsnr_min_db;
  rt->lsnr_max_erb_db = params.lsnr_max_erb_db;
  rt->lsnr_max_df_db = params.lsnr_max_df_db;
  rt->post_filter_enabled = params.post_filter_enabled;
  rt->mask_reduction = params.mask_reduction;
  // Has to come last, since it sizes the buffers from channels, freq_bins, df_order and the
  // lookaheads set above.
  rt->Reset();
  return rt;
}

void DenoiserRuntime::Reset() {
  const DenoiserSpectrum zeros(channels * freq_bins);
  gain_delay_line.assign(df_order + conv_lookahead, zeros);
  filter_delay_line.assign(std::max(df_order, total_lookahead), zeros);
  // Only adds states until each channel has one; existing ones keep their running means and
  // overlap memory.
  while (spectral_states.size() < channels) {
    spectral_states.emplace_back(sr, fft_size, hop_size, nb_erb, min_nb_erb_freqs);
    spectral_states.back().InitNormStates(nb_df);
  }
  current_spectrum = zeros;
  erb_features.assign(channels * nb_erb, 0.0f);
  spec_features.assign(channels * nb_df, {});
}

// Takes effect with the next frame. 100 dB or more removes the limit.
void DenoiserRuntime::SetAttenuationLimit(float db) { attenuation_factor = AttenuationFactor(db, false); }

void DenoiserRuntime::SetPostFilterBeta(float newBeta) {
  DENOISER_LOG(DenoiserLogLevel::Debug, "Setting post-filter beta to " + ShortestText(newBeta));
  if (newBeta > 0.0f) {
    beta = newBeta;
    post_filter_enabled = true;
  } else if (newBeta == 0.0f) {
    beta = 0.0f;
    post_filter_enabled = false;
  } else {
    // NaN also ends up here, since it fails both comparisons, and switches the filter off.
    DENOISER_LOG(DenoiserLogLevel::Warn, "Post-filter beta cannot be smaller than 0.");
    beta = 0.0f;
    post_filter_enabled = false;
  }
}

// The size must match exactly: one channel of 481 bins needs 962 floats.
void DenoiserRuntime::SetSpectrumBuffer(std::span<const float> spectrum) {
  if (spectrum.size() != current_spectrum.size() * 2)
    THROW_DENOISER("The spectrum holds " + std::to_string(spectrum.size()) + " values instead of " +
                   std::to_string(current_spectrum.size() * 2));
  for (size_t i = 0; i < current_spectrum.size(); ++i) current_spectrum[i] = {spectrum[2 * i], spectrum[2 * i + 1]};
}

// Not a pure query: computing the features advances each channel's running means, so call it once
// per frame.
DenoiserRuntime::SpectrumResult DenoiserRuntime::ProcessSpectrum() {
  const size_t rows = freq_bins ? current_spectrum.size() / freq_bins : 0;
  // Limits the loop to channels that have a spectrum, a state and room for features. The max
  // avoids a division by zero when nb_erb is 0.
  const size_t used = std::min({rows, spectral_states.size(), erb_features.size() / std::max<size_t>(nb_erb, 1)});
  for (size_t c = 0; c < used; ++c) {
    std::span<const std::complex<float>> row(current_spectrum.data() + c * freq_bins, freq_bins);
    spectral_states[c].ErbFeatures(row, std::span(erb_features).subspan(c * nb_erb, nb_erb), norm_alpha);
    // row.first(nb_df) below is undefined when nb_df exceeds the row, so this test must precede
    // it.
    if (nb_df > freq_bins) THROW_DENOISER("The spectrum is shorter than nb_df");
    spectral_states[c].ComplexFeatures(row.first(nb_df), std::span(spec_features).subspan(c * nb_df, nb_df),
                                       norm_alpha);
  }

  const auto ch = static_cast<int64_t>(rows);
  FloatTensor featErb{{ch, 1, 1, static_cast<int64_t>(nb_erb)}, erb_features};
  FloatTensor featSpec{{ch, 2, 1, static_cast<int64_t>(nb_df)}, std::vector<float>(rows * 2 * nb_df)};
  for (size_t c = 0; c < rows; ++c)
    for (size_t f = 0; f < nb_df; ++f) {
      // Splits interleaved complex values into a real and an imaginary plane per channel. With
      // nb_df 96, bin 3 of channel 0 goes to 3 and 99, and bin 3 of channel 1 to 195 and 291.
      featSpec.data[(c * 2 + 0) * nb_df + f] = spec_features[c * nb_df + f].real();
      featSpec.data[(c * 2 + 1) * nb_df + f] = spec_features[c * nb_df + f].imag();
    }
  std::vector<FloatTensor> enc = encoder->Run({&featErb, &featSpec});
  // e0, e1, e2, e3, emb, c0, lsnr
  if (enc.size() != 7 || enc[6].data.size() != 1) THROW_DENOISER("The encoder's lsnr holds more than one value");
  SpectrumResult result;
  result.lsnr = enc[6].data[0];
  const float lsnr = result.lsnr;
  // Both limits are inclusive. A NaN lsnr fails the comparisons, so neither decoder runs and no
  // gains are returned.
  const bool stage1 = lsnr_min_db <= lsnr && lsnr <= lsnr_max_erb_db;
  const bool stage2 = stage1 && lsnr <= lsnr_max_df_db;
  // Tested first so that the text is not formatted on every frame.
  if (DenoiserLog::Enabled(DenoiserLogLevel::Trace))
    DENOISER_LOG(DenoiserLogLevel::Trace, StringFormat("Enhancing frame with lsnr %5.1f dB. Applying stage 1: %s and "
                                                       "stage 2: %s.",
                                                       lsnr, stage1 ? "true" : "false", stage2 ? "true" : "false"));
  if (!stage1) {
    // Below the minimum, zero gains mute the frame. Above lsnr_max_erb_db the gains stay absent,
    // and ProcessFrame leaves the spectrum unattenuated.
    if (lsnr < lsnr_min_db) {
      result.gains = std::vector<float>(rows * nb_erb, 0.0f);
      result.gainRows = rows;
    }
    return result;
  }
  std::vector<FloatTensor> erb = erb_decoder->Run({&enc[4], &enc[3], &enc[2], &enc[1], &enc[0]});
  if (erb.empty() || nb_erb == 0 || erb[0].data.size() % nb_erb != 0)
    THROW_DENOISER("The ERB decoder's gains do not fit nb_erb");
  // Either one row for all channels or one per channel: with nb_erb 32, 32 values make one row and
  // 64 make two.
  result.gainRows = erb[0].data.size() / nb_erb;
  result.gains = std::move(erb[0].data);
  if (stage2) {
    std::vector<FloatTensor> df = df_decoder->Run({&enc[4], &enc[5]});
    // Two floats per complex coefficient: one row, nb_df 96 and df_order 5 need 960 floats, giving
    // 480 coefficients.
    const size_t expected = rows * nb_df * df_order * 2;
    if (df.empty() || df[0].data.size() != expected)
      THROW_DENOISER("The DF decoder's coefficients do not reshape to [" + std::to_string(rows) + ", " +
                     std::to_string(nb_df) + ", " + std::to_string(df_order) + ", 2]");
    std::vector<std::complex<float>> coefs(expected / 2);
    for (size_t i = 0; i < coefs.size(); ++i) coefs[i] = {df[0].data[2 * i], df[0].data[2 * i + 1]};
    result.coefs = std::move(coefs);
  }
  return result;
}

// Channels lie one after another, hop_size samples each. The input is last read before synthesis
// writes the output, which is what lets both share memory.
float DenoiserRuntime::ProcessFrame(const float* input, float* output, size_t rows) {
  const size_t samples = rows * hop_size;
  double sumSquares = 0.0;
  float peak = 0.0f;
  for (size_t i = 0; i < samples; ++i) {
    sumSquares += static_cast<double>(input[i]) * input[i];
    // NaN samples are left out of the peak, but they make the mean square NaN, which counts as not
    // silent.
    if (!std::isnan(input[i])) peak = std::max(peak, std::fabs(input[i]));
  }
  const double meanSquare = samples ? sumSquares / static_cast<double>(samples) : 0.0;
  // The threshold corresponds to an RMS of about 0.00032, or -70 dB relative to 1.0.
  if (meanSquare < 1e-7) ++silent_frames;
  else silent_frames = 0;
  // Returns before the delay lines, states and networks are touched, so they stay frozen until a
  // louder frame sets the counter back to 0.
  if (silent_frames > 5) {
    std::fill_n(output, samples, 0.0f);
    return -15.0f;
  }
  if (peak > 0.9999f) DENOISER_LOG(DenoiserLogLevel::Warn, StringFormat("Possible clipping detected (%.3f).", peak));

  // One entry leaves each line and one joins it per frame, keeping the lengths from Reset.
  gain_delay_line.pop_front();
  filter_delay_line.pop_front();
  const size_t analysed = std::min({rows, spectral_states.size(), current_spectrum.size() / freq_bins});
  for (size_t c = 0; c < analysed; ++c)
    spectral_states[c].Analyse(std::span(input + c * hop_size, hop_size),
                               std::span(current_spectrum).subspan(c * freq_bins, freq_bins));
  // The two lines hold separate copies: gains are applied in place to the gain line, while the
  // filter line stays noisy.
  gain_delay_line.push_back(current_spectrum);
  filter_delay_line.push_back(current_spectrum);

  // Comes after the queueing, so the delay lines hold real history if the limit is changed later.
  // memmove is needed because input and output may overlap.
  if (attenuation_factor && *attenuation_factor == 1.0f) {
    std::memmove(output, input, samples * sizeof(float));
    return 35.0f;
  }

  SpectrumResult result = ProcessSpectrum();
  if (gain_delay_line.size() < df_order || df_order == 0) THROW_DENOISER("The gain delay line is too short");
  // The newest entry sits at the back, so this one is conv_lookahead frames old: with df_order 5
  // and conv_lookahead 2, index 4 of 0 to 6.
  DenoiserSpectrum& target = gain_delay_line[df_order - 1];
  if (!result.gains) {
    // A quiet frame without gains counts twice, here and at the top. Starting from 0, three such
    // frames bring the counter to 6, and the fourth is the first to be zeroed. Any frame with
    // gains resets it.
    ++silent_frames;
  } else {
    const size_t targetRows = target.size() / freq_bins;
    for (size_t c = 0; c < targetRows; ++c) {
      // A single gain row is shared by all channels.
      const size_t row = result.gainRows == 1 ? 0 : c;
      if (row >= result.gainRows) THROW_DENOISER("The gains have fewer rows than the spectrum");
      // State 0 serves every channel, because all states are built with the same sizes and so have
      // equal band widths.
      spectral_states[0].ApplyBandGains(std::span(target).subspan(c * freq_bins, freq_bins),
                                        std::span<const float>(*result.gains).subspan(row * nb_erb, nb_erb));
    }
    silent_frames = 0;
  }
  // From here on current_spectrum is the enhanced frame. The deep filter then rebuilds its bins
  // below nb_df from the noisy filter line, so the gains last only from nb_df up.
  current_spectrum = target;
  if (result.coefs) ApplyDeepFilter(filter_delay_line, *result.coefs, nb_df, df_order, freq_bins, current_spectrum);

  const size_t filterLength = std::max(df_order, total_lookahead);
  // Keeps the index below from wrapping: df_order 2 with a total lookahead of 2 gives length 2,
  // less than the 3 required, and throws.
  if (filterLength < 1 + total_lookahead || filter_delay_line.size() < filterLength)
    THROW_DENOISER("The filter delay line holds no noisy reference");
  // The noisy frame total_lookahead steps behind the newest: with length 5 and lookahead 2, index
  // 2, where the newest is 4.
  const DenoiserSpectrum& noisy = filter_delay_line[filterLength - 1 - total_lookahead];
  // The same lsnr range as stage 1, so muted and passed-through frames skip the post-filter.
  if (lsnr_min_db <= result.lsnr && result.lsnr <= lsnr_max_erb_db && post_filter_enabled)
    PostFilter(noisy, current_spectrum, beta);
  if (attenuation_factor) {
    // With a 20 dB limit f is 0.1: a bin reduced to zero still keeps a tenth of its noisy value,
    // so it drops by no more than 20 dB.
    const float f = *attenuation_factor;
    for (size_t i = 0; i < current_spectrum.size(); ++i)
      current_spectrum[i] = current_spectrum[i] * (1.0f - f) + noisy[i] * f;
  }
  for (size_t c = 0; c < analysed; ++c)
    spectral_states[c].Synthesise(std::span(current_spectrum).subspan(c * freq_bins, freq_bins),
                                  std::span(output + c * hop_size, hop_size));
  return result.lsnr;
}
