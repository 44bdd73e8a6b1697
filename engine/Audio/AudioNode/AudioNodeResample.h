#pragma once
// Converter nodes of the audio graph: AudioNodeResample turns source frames into the work
// format, AudioNodeOutput turns work samples into the caller's output format. Each converts
// with its own AudioSwresample and buffers the result in a FIFO of its output format.
//
// Threads: the graph's thread only.

#include <cstdint>
#include <memory>

#include "Encoder/AudioParams.h"

class AudioFifo;
class AudioSwresample;

class AudioNodeResample {
 public:
  AudioNodeResample();
  virtual ~AudioNodeResample();
  AudioNodeResample(const AudioNodeResample&) = delete;
  AudioNodeResample& operator=(const AudioNodeResample&) = delete;

  // A new converter and an empty FIFO in output (buffered samples are dropped). False when the
  // converter cannot be set up.
  virtual bool init(const AudioParams& input, const AudioParams& output);
  // count samples of input format (one plane per channel when planar); nothing for count <= 0.
  // False when the conversion fails.
  bool convert(const uint8_t* const* planes, int count);
  // End of stream: moves what the converter still holds into the FIFO.
  bool drain();
  int numSamples() const;
  // Up to count samples into planes of the output format; the number read.
  int receiveSamples(uint8_t* const* planes, int count);

 protected:
  AudioParams input_;
  AudioParams output_;
  std::unique_ptr<AudioFifo> fifo_;
  std::unique_ptr<AudioSwresample> converter_;
};

class AudioNodeOutput : public AudioNodeResample {
 public:
  // As the resample node's, with the FIFO replaced before the converter.
  bool init(const AudioParams& input, const AudioParams& output) override;
};
