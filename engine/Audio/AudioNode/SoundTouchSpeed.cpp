#include "Audio/AudioNode/SoundTouchSpeed.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Audio/AudioBasics/AudioFifo.h"
#include "Encoder/AudioParams.h"

namespace {

constexpr int kChunkSamples = 1024;

// The measure of MeasureLead: a second of noise, compared in 200 windows of 2 ms spread over the
// output.
constexpr int kLeadSeconds = 1;
constexpr double kLeadWindowMs = 2.0;
constexpr int kLeadWindows = 200;
// Windows whose best match is weaker are left out: they straddle a join and match nowhere whole.
constexpr double kLeadMatch = 0.9;

#if defined(__SSE__)
constexpr unsigned int kFlushToZero = 0x8000;
constexpr unsigned int kDenormalsAreZero = 0x0040;
#endif

// Debian's libSoundTouch is built with -ffast-math, whose start-up code turns on flush-to-zero
// and denormals-are-zero for the whole process when the library loads, and every thread started
// later inherits them: subnormal numbers then read as zero everywhere (strtof, the JSON reader)
// and a negative one is written without its sign. The libraries an executable loads at start run
// their initialisers before the executable's own, and this object is linked exactly where
// SoundTouch is, so this puts the state back before main, before any other initialiser of the
// executable could start a thread. SoundTouch gets them back while it processes (putSamples).
__attribute__((constructor(101))) void KeepSubnormals() {
#if defined(__SSE__)
  _mm_setcsr(_mm_getcsr() & ~(kFlushToZero | kDenormalsAreZero));
#endif
}

// The calling thread's floating-point modes, put back at the end of the scope.
class SubnormalsFlushed {
 public:
#if defined(__SSE__)
  SubnormalsFlushed() : modes_(_mm_getcsr()) { _mm_setcsr(modes_ | kFlushToZero | kDenormalsAreZero); }
  ~SubnormalsFlushed() { _mm_setcsr(modes_); }

 private:
  unsigned int modes_;
#endif
};

}  // namespace

SoundTouchSpeed::SoundTouchSpeed(int channels, int sampleRate) : channels_(channels) {
  setSampleRate(static_cast<unsigned int>(sampleRate));
  setChannels(static_cast<unsigned int>(channels));
  setSetting(SETTING_USE_AA_FILTER, 1);
  setSetting(SETTING_SEQUENCE_MS, 10);
  setSetting(SETTING_SEEKWINDOW_MS, 15);
  setSetting(SETTING_OVERLAP_MS, 8);
  fifo_ = std::make_unique<AudioFifo>(AudioParams(AV_SAMPLE_FMT_FLT, channels, sampleRate));
}

SoundTouchSpeed::~SoundTouchSpeed() = default;

void SoundTouchSpeed::putSamples(const soundtouch::SAMPLETYPE* samples, unsigned int count) {
  SubnormalsFlushed modes;
  soundtouch::SoundTouch::putSamples(samples, count);
}

void SoundTouchSpeed::collect() {
  std::vector<float> chunk(static_cast<size_t>(kChunkSamples) * channels_);
  for (;;) {
    const unsigned int received = receiveSamples(chunk.data(), kChunkSamples);
    if (received == 0) break;
    fifo_->writePacked(chunk.data(), static_cast<int>(received));
  }
}

int SoundTouchSpeed::MeasureLead(int channels, int sampleRate, double tempo) {
  if (channels < 1 || sampleRate < 1 || !(tempo > 0.0)) return 0;
  const int count = kLeadSeconds * sampleRate;
  std::vector<float> input(static_cast<size_t>(count));
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  for (float& sample : input) sample = noise(random);
  std::vector<float> interleaved(static_cast<size_t>(count) * channels);
  for (int i = 0; i < count; ++i) std::fill_n(&interleaved[static_cast<size_t>(i) * channels], channels, input[i]);

  SoundTouchSpeed stretcher(channels, sampleRate);
  stretcher.setRate(1.0);
  stretcher.setTempo(tempo);
  stretcher.putSamples(interleaved.data(), static_cast<unsigned int>(count));
  stretcher.flush();
  stretcher.collect();
  AudioFifo& fifo = stretcher.fifo();
  std::vector<float> output(static_cast<size_t>(fifo.size()) * channels);
  const int produced = fifo.readPacked(output.data(), fifo.size());

  // Where each output window's samples lie in the input, against where its time puts them.
  const int window = static_cast<int>(kLeadWindowMs * sampleRate / 1000.0);
  const int step = std::max(window, produced / (kLeadWindows + 2));
  const int reach = (stretcher.getSetting(SETTING_SEEKWINDOW_MS) + 2 * stretcher.getSetting(SETTING_OVERLAP_MS) + 5) *
                    sampleRate / 1000;
  double sum = 0.0;
  int matched = 0;
  for (int at = step; at + window < produced - step; at += step) {
    const int nominal = static_cast<int>(std::lround(at * tempo));
    auto out = [&](int k) { return output[static_cast<size_t>(at + k) * channels]; };
    double outEnergy = 0.0;
    for (int k = 0; k < window; ++k) outEnergy += out(k) * out(k);
    double best = -1.0;
    int bestLag = 0;
    for (int lag = -window; lag <= reach; ++lag) {
      const int from = nominal + lag;
      if (from < 0 || from + window > count) continue;
      double product = 0.0, inEnergy = 0.0;
      for (int k = 0; k < window; ++k) {
        product += out(k) * input[from + k];
        inEnergy += input[from + k] * input[from + k];
      }
      const double match = product / std::sqrt(outEnergy * inEnergy + 1e-20);
      if (match > best) best = match, bestLag = lag;
    }
    if (best < kLeadMatch) continue;
    sum += bestLag;
    ++matched;
  }
  return matched > 0 ? static_cast<int>(std::lround(sum / matched)) : 0;
}
