#pragma once
// AudioParams: the engine's record of an audio format, passed by value between decoders, the
// audio node graph, the player's audio output and the audio encoders.
//
// The channel layout is copied member by member and never owns a custom channel map: a
// custom-order layout taken from a codec context is kept as the default layout of its channel
// count, so copies can never share or leak a map.

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVCodecContext;

struct AudioParams {
  // Format -1 (none), an empty layout (all members zero), rate 0.
  AudioParams();
  // The context's sample format, channel layout and sample rate.
  explicit AudioParams(const AVCodecContext* context);
  // The given values; layout the default one for channels (empty for channels < 1).
  AudioParams(int32_t sampleFormat, int channels, int32_t sampleRate);

  int Channels() const { return channelLayout.nb_channels; }
  bool operator==(const AudioParams& other) const;

  int32_t sampleFormat = -1;  // AVSampleFormat
  AVChannelLayout channelLayout{};
  int32_t sampleRate = 0;  // Hz
};
