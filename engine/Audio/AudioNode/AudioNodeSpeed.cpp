#include "Audio/AudioNode/AudioNodeSpeed.h"

#include <vector>

#include "Audio/AudioBasics/AudioFifo.h"
#include "Audio/AudioNode/SoundTouchSpeed.h"

AudioNodeSpeed::AudioNodeSpeed() = default;

AudioNodeSpeed::~AudioNodeSpeed() = default;

bool AudioNodeSpeed::init(int channels, int sampleRate) {
  channels_ = channels;
  sampleRate_ = sampleRate;
  stretcher_ = std::make_unique<SoundTouchSpeed>(channels, sampleRate);
  leadSamples_ = 0;
  return true;
}

void AudioNodeSpeed::setSpeed(double speed) {
  if (!stretcher_) return;
  stretcher_->setRate(1.0);
  stretcher_->setTempo(speed);
  leadSamples_ = SoundTouchSpeed::MeasureLead(channels_, sampleRate_, speed);
}

bool AudioNodeSpeed::putSamples(const float* samples, int count) {
  if (!stretcher_) return false;
  if (leadSamples_ > 0) {
    const std::vector<float> silence(static_cast<size_t>(leadSamples_) * channels_, 0.0f);
    stretcher_->putSamples(silence.data(), static_cast<unsigned int>(leadSamples_));
    leadSamples_ = 0;
  }
  if (count > 0) stretcher_->putSamples(samples, static_cast<unsigned int>(count));
  stretcher_->collect();
  return true;
}

bool AudioNodeSpeed::flush() {
  if (!stretcher_) return false;
  stretcher_->flush();
  stretcher_->collect();
  return true;
}

int AudioNodeSpeed::numSamples() const { return stretcher_ ? stretcher_->fifo().size() : 0; }

int AudioNodeSpeed::receiveSamples(float* samples, int count) {
  if (!stretcher_ || count <= 0) return 0;
  const int read = stretcher_->fifo().readPacked(samples, count);
  return read < 0 ? 0 : read;
}
