#include "Audio/AudioNode/SoundTouchSpeed.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <vector>

#include "Audio/AudioBasics/AudioFifo.h"
#include "Encoder/AudioParams.h"

namespace {

constexpr int kChunkSamples = 1024;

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

void SoundTouchSpeed::collect() {
  std::vector<float> chunk(static_cast<size_t>(kChunkSamples) * channels_);
  for (;;) {
    const unsigned int received = receiveSamples(chunk.data(), kChunkSamples);
    if (received == 0) break;
    fifo_->writePacked(chunk.data(), static_cast<int>(received));
  }
}
