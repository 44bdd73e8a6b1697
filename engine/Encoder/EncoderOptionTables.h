#pragma once
// The allowed values of every export option, keyed by what they depend on, and the codecs a
// container brings with it. Each function returns a reference to a list that lives for the whole
// process and never changes; a key without a row gives the empty list (channel layouts: MONO,
// STEREO). Lists are in the order the user interface shows them.
// Threads: any thread; the lists are built once (function-local statics) and only read.

#include <vector>

#include "Encoder/EncoderEnums.h"

class EncoderConfig;

// Containers for a video source (HDR on or off), and for an audio-only source.
const std::vector<MEDIA_FORMAT>& VideoMediaFormatList();
const std::vector<MEDIA_FORMAT>& AudioMediaFormatList();
const std::vector<VIDEO_CODEC>& VideoCodecListForFormat(MEDIA_FORMAT format);
const std::vector<AUDIO_CODEC>& AudioCodecListForFormat(MEDIA_FORMAT format);
const std::vector<EXPORT_CHROMA_FORMAT>& ChromaFormatListForCodec(VIDEO_CODEC codec);
const std::vector<int>& VideoQualityList();
const std::vector<PNG_COMPRESSION_LEVEL>& PngCompressionList();
const std::vector<int>& SampleRateListForCodec(AUDIO_CODEC codec);
const std::vector<int>& AudioBitrateListForCodec(AUDIO_CODEC codec);
const std::vector<int>& ChannelLayoutListForCodec(AUDIO_CODEC codec);
const std::vector<int>& CompressionLevelListForCodec(AUDIO_CODEC codec);
const std::vector<int>& AudioQualityListForCodec(AUDIO_CODEC codec);
// The audio rate-control mode that comes with the codec; current for a codec without a row.
BITRATE_MODE AudioBitrateModeForCodec(AUDIO_CODEC codec, BITRATE_MODE current);

// The video codec choosing the container applies; reads only the configuration's HDR switch.
VIDEO_CODEC DefaultVideoCodecForFormat(EncoderConfig& config, MEDIA_FORMAT format);
// The audio codec choosing the container applies, or -1 for none.
AUDIO_CODEC DefaultAudioCodecForFormat(MEDIA_FORMAT format);

// Whether list holds value.
template <typename T, typename V>
bool ListContains(const std::vector<T>& list, V value) {
  for (const T& item : list)
    if (item == static_cast<T>(value)) return true;
  return false;
}
