/*
 * Converts one channel between hops of samples and spectra, and derives the normalised features
 * the networks take. A SpectralState carries the overlap memories of Analyse and Synthesise and
 * the running means of both feature methods from frame to frame, so frames must arrive in order.
 * The constructor prepares window, scaling, band widths and FFT plans; InitNormStates then sets
 * the means, without which features come out unnormalised. ErbFeatures and ApplyBandGains walk the
 * same band widths, so a gain reaches exactly the bins its feature was measured on. PostFilter is
 * stateless.
 */
#include "SpectralState.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "DenoiserException.h"

// The spectra are passed by reinterpret_cast, so a KissFFT built with another scalar size has to
// stop the build here.
static_assert(sizeof(kiss_fft_cpx) == sizeof(std::complex<float>), "bins are handed to KissFFT as they are");

// Owns both plans, so they are freed even when the constructor throws after only one could be
// allocated.
struct SpectralState::Plans {
  kiss_fftr_cfg forward = nullptr;
  kiss_fftr_cfg inverse = nullptr;
  ~Plans() {
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
  }
};

namespace {
float FreqToErb(float freqHz) { return 9.265f * std::log1p(freqHz / (24.7f * 9.265f)); }
// The inverse of FreqToErb: exp(x) - 1 undoes log1p.
float ErbToFreq(float erb) { return (std::exp(erb / 9.265f) - 1.0f) * (24.7f * 9.265f); }
}  // namespace

// Splits the bins into bands of equal width on the ERB scale, each at least minNbFreqs wide, with
// widths that add up to fftSize / 2 + 1.
std::vector<size_t> ErbBandWidths(size_t sr, size_t fftSize, size_t nbErb, size_t minNbFreqs) {
  const size_t freqBins = fftSize / 2 + 1;
  const float freqWidth = static_cast<float>(sr) / static_cast<float>(fftSize);
  const float erbLow = FreqToErb(0.0f);
  const float erbHigh = FreqToErb(static_cast<float>(sr / 2));
  const float step = (erbHigh - erbLow) / static_cast<float>(nbErb);
  std::vector<size_t> widths(nbErb, 0);
  int32_t previousEdge = 0;
  int32_t carry = 0;
  const auto minFreqs = static_cast<int32_t>(minNbFreqs);
  for (size_t i = 1; i <= nbErb; ++i) {
    const float f = ErbToFreq(erbLow + static_cast<float>(i) * step);
    const int32_t edge = std::max(0, static_cast<int32_t>(std::round(f / freqWidth)));
    int32_t n = edge - previousEdge + carry;
    previousEdge = edge;
    if (n < minFreqs) {
      // Bins given to a narrow band are owed by later ones. With edges 1 and 2 and a minimum of 2,
      // the first band has 1 bin, gets 2 and carries -1; the second has 1 - 1 = 0, gets 2 and
      // carries -2. A wide enough band repays the debt.
      carry = n - minFreqs;
      n = minFreqs;
    } else {
      carry = 0;
    }
    widths[i - 1] = static_cast<size_t>(n);
  }
  // Must precede back(), which is undefined on an empty vector.
  if (nbErb == 0) return widths;
  widths.back() += 1;  // the Nyquist bin
  size_t sum = 0;
  for (size_t w : widths) sum += w;
  // Settles any debt left after the last band. The arithmetic is unsigned: with 481 bins and a sum
  // of 483, the last band shrinks by 2.
  if (sum != freqBins) widths.back() = widths.back() + freqBins - sum;  // wraps back when sum is larger
  return widths;
}

SpectralState::SpectralState(size_t sr, size_t fftSize, size_t hopSize, size_t nbErb, size_t minNbErbFreqs)
    : sr_(sr), fftSize_(fftSize), hopSize_(hopSize), freqBins_(fftSize / 2 + 1) {
  // Makes the overlap memory at least one hop long, which the offsets in Analyse and Synthesise
  // rely on.
  if (hopSize * 2 > fftSize) THROW_DENOISER("assertion failed: hop_size * 2 <= fft_size");
  // KissFFT's real transforms accept even sizes only.
  if (fftSize == 0 || fftSize % 2 != 0) THROW_DENOISER("fft_size must be even and positive");
  window_.resize(fftSize);
  const double half = static_cast<double>(fftSize / 2);
  for (size_t k = 0; k < fftSize; ++k) {
    const double s = std::sin(0.5 * std::numbers::pi * (static_cast<double>(k) + 0.5) / half);
    // The squares of two values half a window apart add up to 1. The window is applied in both
    // analysis and synthesis, so at a hop of half the window the overlapping frames restore the
    // signal.
    window_[k] = static_cast<float>(std::sin(0.5 * std::numbers::pi * s * s));
  }
  // Equals 2 * hop / fft^2. With 960 and 480 that is 1/960, which cancels the factor of 960 from
  // KissFFT's unscaled forward and inverse pair.
  windowNorm_ = 1.0f / (static_cast<float>(fftSize * fftSize) / static_cast<float>(2 * hopSize));
  band_widths = ErbBandWidths(sr, fftSize, nbErb, minNbErbFreqs);
  analysisMemory_.assign(fftSize - hopSize, 0.0f);
  synthesisMemory_.assign(fftSize - hopSize, 0.0f);
  timeBuffer_.assign(fftSize, 0.0f);
  plans_ = std::make_unique<Plans>();
  plans_->forward = kiss_fftr_alloc(static_cast<int>(fftSize), 0, nullptr, nullptr);
  plans_->inverse = kiss_fftr_alloc(static_cast<int>(fftSize), 1, nullptr, nullptr);
  if (!plans_->forward || !plans_->inverse) THROW_DENOISER("Could not plan an FFT of size " + std::to_string(fftSize));
}

// Defaulted here rather than in the header because unique_ptr needs the complete Plans type to
// destroy it.
SpectralState::~SpectralState() = default;
SpectralState::SpectralState(SpectralState&&) noexcept = default;
SpectralState& SpectralState::operator=(SpectralState&&) noexcept = default;

// Start values fall linearly: band means from -60 to -90 dB, bin means from 0.001 to 0.0001.
// Calling it again restarts the normalisation.
void SpectralState::InitNormStates(size_t nbDf) {
  const size_t nbErb = band_widths.size();
  band_norm.resize(nbErb);
  spectrum_norm.resize(nbDf);
  // One entry keeps the start value instead of dividing by zero.
  const float meanStep = nbErb > 1 ? 30.0f / static_cast<float>(nbErb - 1) : 0.0f;
  for (size_t i = 0; i < nbErb; ++i) band_norm[i] = -60.0f - static_cast<float>(i) * meanStep;
  const float unitStep = nbDf > 1 ? 0.0009f / static_cast<float>(nbDf - 1) : 0.0f;
  for (size_t i = 0; i < nbDf; ++i) spectrum_norm[i] = 0.001f - static_cast<float>(i) * unitStep;
}

void SpectralState::Analyse(std::span<const float> input, std::span<std::complex<float>> spectrum) {
  if (input.size() < hopSize_ || spectrum.size() < freqBins_) THROW_DENOISER("FFT forward failed");
  const size_t memory = fftSize_ - hopSize_;
  // The frame is the remembered samples followed by the new hop. It has to be built before the
  // memory moves on.
  for (size_t k = 0; k < memory; ++k) timeBuffer_[k] = analysisMemory_[k] * window_[k];
  for (size_t k = 0; k < hopSize_; ++k) timeBuffer_[memory + k] = input[k] * window_[memory + k];
  // Drops the oldest hop. When memory and hop are equally long, the copy below replaces everything
  // and no shift is needed.
  if (memory > hopSize_) std::rotate(analysisMemory_.begin(), analysisMemory_.begin() + hopSize_, analysisMemory_.end());
  std::copy_n(input.begin(), hopSize_, analysisMemory_.end() - hopSize_);
  kiss_fftr(plans_->forward, timeBuffer_.data(), reinterpret_cast<kiss_fft_cpx*>(spectrum.data()));
  for (size_t k = 0; k < freqBins_; ++k) spectrum[k] *= windowNorm_;
}

void SpectralState::Synthesise(std::span<std::complex<float>> spectrum, std::span<float> output) {
  if (spectrum.size() < freqBins_ || output.size() < hopSize_)
    THROW_DENOISER("Error during fft_inverse: buffer sizes do not fit the transform");
  // KissFFT ignores the imaginary parts of the first and last bins, as a real inverse must.
  kiss_fftri(plans_->inverse, reinterpret_cast<const kiss_fft_cpx*>(spectrum.data()), timeBuffer_.data());
  std::vector<float>& y = timeBuffer_;
  // Second use of the window; it fades the frame's ends so that the overlap-add joins smoothly.
  for (size_t k = 0; k < fftSize_; ++k) y[k] *= window_[k];
  // The first hop is now complete: no later frame adds to it.
  for (size_t k = 0; k < hopSize_; ++k) output[k] = y[k] + synthesisMemory_[k];
  const size_t memory = fftSize_ - hopSize_;
  // With size 960 and hop 240 the memory is 720: it shifts by 240, then y[240..719] is added to
  // its first 480 values.
  if (memory > hopSize_) {
    std::rotate(synthesisMemory_.begin(), synthesisMemory_.begin() + hopSize_, synthesisMemory_.end());
    for (size_t k = 0; k < memory - hopSize_; ++k) synthesisMemory_[k] += y[hopSize_ + k];
  }
  // Assigned, not added, because after the rotation this tail holds samples that were already
  // output.
  for (size_t k = 0; k < hopSize_; ++k) synthesisMemory_[memory - hopSize_ + k] = y[memory + k];
}

void SpectralState::ErbFeatures(std::span<const std::complex<float>> spectrum, std::span<float> features,
                                float alpha) {
  const size_t bands = std::min(band_widths.size(), features.size());
  size_t bin = 0;
  for (size_t b = 0; b < bands; ++b) {
    const size_t width = band_widths[b];
    // Tested before the bins are read; bands handled earlier have already updated their means by
    // then.
    if (bin + width > spectrum.size()) THROW_DENOISER("ERB band reaches past the end of the spectrum");
    const float k = 1.0f / static_cast<float>(width);
    float energy = 0.0f;
    for (size_t i = 0; i < width; ++i) energy += std::norm(spectrum[bin + i]) * k;
    bin += width;
    // The small constant gives a silent band -100 dB instead of the logarithm of zero.
    const float level = 10.0f * std::log10(energy + 1e-10f);
    float feature = level;
    if (b < band_norm.size()) {
      // The mean moves before it is subtracted. From -60 with alpha 0.99, a level of -40 gives
      // -59.8, a difference of 19.8 and a feature of 0.495.
      band_norm[b] = band_norm[b] * alpha + level * (1.0f - alpha);
      feature = level - band_norm[b];
    }
    features[b] = feature / 40.0f;
  }
}

void SpectralState::ComplexFeatures(std::span<const std::complex<float>> bins,
                                    std::span<std::complex<float>> features, float alpha) {
  if (bins.size() != features.size()) THROW_DENOISER("complex feature counts differ");
  std::copy(bins.begin(), bins.end(), features.begin());
  const size_t n = std::min(bins.size(), spectrum_norm.size());
  for (size_t i = 0; i < n; ++i) {
    const float magnitude = std::hypot(bins[i].real(), bins[i].imag());
    // Tracks the magnitude, not the power, and the bin is divided by its square root: a mean of
    // 0.01 divides by 0.1. The divisor is real, so the phase is kept. Bins beyond spectrum_norm
    // are passed on as copied.
    spectrum_norm[i] = spectrum_norm[i] * alpha + magnitude * (1.0f - alpha);
    features[i] /= std::sqrt(spectrum_norm[i]);
  }
}

// Every bin of a band gets the same factor, with no smoothing between bands. Bins past the last
// gain stay unchanged.
void SpectralState::ApplyBandGains(std::span<std::complex<float>> spectrum, std::span<const float> gains) const {
  const size_t bands = std::min(band_widths.size(), gains.size());
  size_t bin = 0;
  for (size_t b = 0; b < bands; ++b) {
    const size_t width = band_widths[b];
    if (bin + width > spectrum.size()) THROW_DENOISER("ERB band reaches past the end of the spectrum");
    for (size_t i = 0; i < width; ++i) spectrum[bin + i] *= gains[b];
    bin += width;
  }
}

void PostFilter(std::span<const std::complex<float>> noisy, std::span<std::complex<float>> enhanced, float beta) {
  constexpr float kEps = 1e-12f;
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
  // Only whole groups of four are handled: of 481 bins the last keeps its value.
  const size_t groups = std::min(noisy.size() / 4, enhanced.size() / 4);
  for (size_t k = 0; k < groups * 4; ++k) {
    float g = std::abs(enhanced[k]) / (std::abs(noisy[k]) + kEps);
    // clamp would let NaN through, so such a bin is treated as unchanged by the networks.
    if (std::isnan(g)) g = 1.0f;
    // The lower bound keeps the divisions by gSin and g away from zero.
    g = std::clamp(g, kEps, 1.0f);
    const float gSin = g * std::sin(g * kHalfPi);
    const float ratio = g / gSin;
    // Lowers weak bins further and leaves strong ones alone. With beta 0.02, g = 1 gives a factor
    // of 1, g = 0.5 about 0.98 and g = 0.1 about 0.56. With beta 0 the factor is 1 for every g.
    const float pf = ((1.0f + beta) * g / (1.0f + beta * ratio * ratio)) / g;
    enhanced[k] *= pf;
  }
}
