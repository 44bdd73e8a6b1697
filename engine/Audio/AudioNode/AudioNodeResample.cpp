/*
 * Queues converted samples so that input and output block sizes need not match. init creates the
 * FIFO and so comes before convert, which fills it. At end of stream drain adds the converter's
 * remainder, and receiveSamples empties the queue.
 */
#include "Audio/AudioNode/AudioNodeResample.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "Audio/AudioBasics/AudioFifo.h"
#include "Audio/AudioBasics/AudioSwresample.h"

namespace {

bool WriteFrame(AudioFifo& fifo, const AVFrame* frame) {
  // A resampler can take input and return nothing yet, so an empty frame counts as success.
  if (frame->nb_samples <= 0) return true;
  // extended_data also reaches planar channels beyond the eighth, which data cannot hold. A
  // partial write is a failure.
  return fifo.write(reinterpret_cast<void* const*>(frame->extended_data), frame->nb_samples) == frame->nb_samples;
}

}  // namespace

AudioNodeResample::AudioNodeResample() : converter_(std::make_unique<AudioSwresample>()) {}

// Defined here because unique_ptr needs the complete types, which the header only
// forward-declares.
AudioNodeResample::~AudioNodeResample() = default;

bool AudioNodeResample::init(const AudioParams& input, const AudioParams& output) {
  input_ = input;
  output_ = output;
  const bool ready = converter_->swrInit(input, output);
  fifo_ = std::make_unique<AudioFifo>(output);
  return ready;
}

bool AudioNodeOutput::init(const AudioParams& input, const AudioParams& output) {
  input_ = input;
  output_ = output;
  fifo_ = std::make_unique<AudioFifo>(output);
  return converter_->swrInit(input, output);
}

bool AudioNodeResample::convert(const uint8_t* const* planes, int count) {
  if (count <= 0) return true;
  if (!fifo_) return false;
  TrackedFrame frame = converter_->swrConvert(planes, &count);
  if (!frame) return false;
  return WriteFrame(*fifo_, frame.get());
}

bool AudioNodeResample::drain() {
  if (!fifo_) return false;
  const int none = 0;
  TrackedFrame frame = converter_->swrConvert(nullptr, &none);
  if (!frame) return false;
  return WriteFrame(*fifo_, frame.get());
}

int AudioNodeResample::numSamples() const { return fifo_ ? fifo_->size() : 0; }

int AudioNodeResample::receiveSamples(uint8_t* const* planes, int count) {
  if (!fifo_ || count <= 0) return 0;
  const int read = fifo_->read(reinterpret_cast<void* const*>(planes), count);
  // A failed read looks the same as an empty FIFO to the caller.
  return read < 0 ? 0 : read;
}
