#include "Audio/AudioNode/SoundTouchSpeed.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <vector>

#include "Audio/AudioBasics/AudioFifo.h"
#include "Encoder/AudioParams.h"

namespace {

constexpr int kChunkSamples = 1024;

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
