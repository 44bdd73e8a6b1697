#pragma once
// Per-channel spectral front end of the DeepFilterNet runtime: windowed real FFT analysis and
// overlap-add synthesis, ERB band features with a running mean, normalised low bins, band gains,
// and the post-filter.
//
// Threads: one thread at a time (the runtime's frame thread). Errors throw DenoiserException.

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

class SpectralState {
 public:
  // Throws "assertion failed: hop_size * 2 <= fft_size" when 2 * hopSize > fftSize.
  SpectralState(size_t sr, size_t fftSize, size_t hopSize, size_t nbErb, size_t minNbErbFreqs);
  ~SpectralState();
  SpectralState(SpectralState&&) noexcept;
  SpectralState& operator=(SpectralState&&) noexcept;
  SpectralState(const SpectralState&) = delete;
  SpectralState& operator=(const SpectralState&) = delete;

  // Sets the running means: band_norm falls evenly from -60 to -90 dB over the bands,
  // spectrum_norm from 0.001 to 0.0001 over nbDf bins (one entry holds the start value).
  void InitNormStates(size_t nbDf);

  // hop_size samples in, freq_bins complex bins out.
  void Analyse(std::span<const float> input, std::span<std::complex<float>> spectrum);
  // freq_bins bins in (overwritten as scratch), hop_size samples out.
  void Synthesise(std::span<std::complex<float>> spectrum, std::span<float> output);
  // One normalised band level per band (as many as the shorter of bands and features).
  void ErbFeatures(std::span<const std::complex<float>> spectrum, std::span<float> features, float alpha);
  // The low bins divided by the square root of their running magnitude; equal counts required.
  void ComplexFeatures(std::span<const std::complex<float>> bins, std::span<std::complex<float>> features,
                       float alpha);
  void ApplyBandGains(std::span<std::complex<float>> spectrum, std::span<const float> gains) const;

  size_t SampleRate() const { return sr_; }
  size_t HopSize() const { return hopSize_; }
  size_t FftSize() const { return fftSize_; }
  size_t FreqBins() const { return freqBins_; }
  float WindowNorm() const { return windowNorm_; }
  const std::vector<float>& Window() const { return window_; }

  std::vector<size_t> band_widths;  // bins per ERB band, lowest first; sums to freq_bins
  std::vector<float> band_norm;     // running band level in dB, one per band
  std::vector<float> spectrum_norm; // running magnitude, one per low bin

 private:
  struct Plans;

  size_t sr_;
  size_t fftSize_;
  size_t hopSize_;
  size_t freqBins_;
  float windowNorm_;
  std::vector<float> window_;
  std::vector<float> analysisMemory_;   // last fft_size - hop_size input samples
  std::vector<float> synthesisMemory_;  // overlap-add tail owed to later frames
  std::vector<float> timeBuffer_;       // fft_size samples of transform work space
  std::unique_ptr<Plans> plans_;
};

// Sharpens the enhanced spectrum against the noisy one, four bins at a time; bins after the last
// whole group of four stay unchanged. beta 0 leaves it unchanged.
void PostFilter(std::span<const std::complex<float>> noisy, std::span<std::complex<float>> enhanced, float beta);

// Band widths of an ERB scale between 0 Hz and sr / 2, each at least minNbFreqs bins.
std::vector<size_t> ErbBandWidths(size_t sr, size_t fftSize, size_t nbErb, size_t minNbFreqs);
