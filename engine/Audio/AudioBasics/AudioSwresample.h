#pragma once
// AudioSwresample: one libswresample conversion between two audio formats, producing tracked
// frames in the output format. Every node of the audio graph converts through it.
//
// Threads: none; one owner uses it.

#include <cstdint>
#include <memory>

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/AudioParams.h"

struct SwrContext;

struct SwrContextDeleter {
  void operator()(SwrContext* context) const;
};

class AudioSwresample {
 public:
  AudioSwresample();
  ~AudioSwresample();
  AudioSwresample(const AudioSwresample&) = delete;
  AudioSwresample& operator=(const AudioSwresample&) = delete;

  // Stores both formats and builds a new context in place of the old one; false (logged) when
  // libswresample refuses them.
  bool swrInit(const AudioParams& input, const AudioParams& output);

  // Converts *count samples of input planes (one per channel for planar formats, else one).
  // The frame holds what could be produced now, possibly fewer samples than the input asks
  // for; with null planes and a count of 0 it drains what the context still holds. A frame
  // without buffers (0 samples) when nothing comes out; null (logged) on failure.
  TrackedFrame swrConvert(const uint8_t* const* planes, const int* count);
  // Converts a whole frame (null drains the context); null (logged) on failure.
  TrackedFrame swrConvertFrame(const AVFrame* input);

  const AudioParams& inputParams() const { return input_; }
  const AudioParams& outputParams() const { return output_; }

 private:
  // A tracked frame carrying the output format and no buffers; null when allocation fails.
  TrackedFrame NewOutputFrame(const char* tag, int samples) const;

  AudioParams input_;
  AudioParams output_;
  std::unique_ptr<SwrContext, SwrContextDeleter> context_;
};
