/*
 * Describes an audio stream from what libavformat knows of it and saves or restores that
 * description as JSON. InitFromStream fills nearly all of it from the codec parameters;
 * InitFromFrame later replaces the sample format with the one a decoded frame has. Each step has a
 * flag, and the flags are saved too, so a restored description is not filled again.
 */
#include "Decoder/FFmpegDecoder/FFmpegAudioStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/VideoMetadata.h"

namespace {
// FFmpeg's names may be null, which a %s in the log could not take.
const char* OrUnknown(const char* text) { return text != nullptr ? text : "unknown"; }
}  // namespace

FFmpegAudioStream::FFmpegAudioStream() = default;
FFmpegAudioStream::~FFmpegAudioStream() = default;

bool FFmpegAudioStream::InitFromStream(AVFormatContext* container, AVStream* stream) {
  if (container == nullptr || stream == nullptr) return false;
  if (streamInited) return true;
  streamInited = true;
  index_ = stream->index;
  const AVCodecParameters* parameters = stream->codecpar;
  // The codec names come from the decoder found here, so a codec that FFmpeg cannot decode ends
  // the set-up.
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr) {
    const char* type = av_get_media_type_string(parameters->codec_type);
    LogPrint(LOG_ERR, __FILE__, __LINE__, "getDisplayWaveFormFromFile: Failed to find %s codec", OrUnknown(type));
    return false;
  }
  codeName_ = OrUnknown(decoder->name);
  codeLongName_ = OrUnknown(decoder->long_name);
  formatName_ = OrUnknown(container->iformat != nullptr ? container->iformat->name : nullptr);
  formatLongName_ = OrUnknown(container->iformat != nullptr ? container->iformat->long_name : nullptr);
  sampleRate_ = parameters->sample_rate;

  const int channelCount = parameters->ch_layout.nb_channels;
  if (channelCount == 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "FFmpegAudioStream::init() channels  = 0");
    return false;
  }
  // Only a native layout is kept as it is: the stream's copy must own no channel map.
  av_channel_layout_uninit(&channelLayoutInfo_);
  // Other layouts are replaced by FFmpeg's default for the same channel count, so the count
  // survives but a custom channel order does not.
  if (parameters->ch_layout.order == AV_CHANNEL_ORDER_NATIVE && parameters->ch_layout.u.mask != 0) {
    av_channel_layout_copy(&channelLayoutInfo_, &parameters->ch_layout);
  } else {
    av_channel_layout_default(&channelLayoutInfo_, channelCount);
  }
  channels_ = channelLayoutInfo_.nb_channels;
  // The mask means something only in native order, so other orders give 0. Stereo gives 3, front
  // left and front right.
  channelLayout_ = channelLayoutInfo_.order == AV_CHANNEL_ORDER_NATIVE
                       ? static_cast<int>(static_cast<uint32_t>(channelLayoutInfo_.u.mask))
                       : 0;
  char layoutName[1024] = {};
  av_channel_layout_describe(&channelLayoutInfo_, layoutName, sizeof(layoutName));
  channelLayoutName_ = layoutName;

  bitRate_ = static_cast<int>(static_cast<uint32_t>(parameters->bit_rate));
  format_ = parameters->format;
  sampleBits_ = parameters->bits_per_raw_sample;
  timeBase_ = Rational(stream->time_base.num, stream->time_base.den);

  // The stream's own duration is preferred, turned from ticks into milliseconds: 441000 ticks of
  // 1/44100 s give 10000. The test of the denominator keeps the division from a zero.
  if (stream->duration != AV_NOPTS_VALUE && stream->time_base.den != 0) {
    duration_ = TimeKey(static_cast<double>(stream->duration) * stream->time_base.num / stream->time_base.den * 1000.0);
  } else if (container->duration != AV_NOPTS_VALUE) {
    duration_ = ContainerDurationFromStreamStartMs(container, stream);
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "FFmpegAudioStream:duration error");
    return false;
  }
  // The flag makes the key match as a prefix, so an entry such as "language-eng" is found too. A
  // stream without one keeps language_ as it was, and that is no failure.
  if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    if (language->value != nullptr) language_ = language->value;
  }
  return true;
}

// The packet is not looked at; only the flag changes.
bool FFmpegAudioStream::InitFromPacket(const AVPacket*) {
  packetInited = true;
  return true;
}

// Only the first call has an effect. A null frame leaves the format taken from the codec
// parameters.
bool FFmpegAudioStream::InitFromFrame(const AVFrame* frame) {
  if (frameInited) return true;
  frameInited = true;
  if (frame != nullptr) format_ = frame->format;
  return true;
}

rapidjson::Value FFmpegAudioStream::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object = AudioStream::Serialize(doc);
  object.AddMember("streamInited", streamInited, allocator);
  object.AddMember("packetInited", packetInited, allocator);
  object.AddMember("frameInited", frameInited, allocator);
  return object;
}

void FFmpegAudioStream::Unserialize(const rapidjson::Value& value) {
  AudioStream::Unserialize(value);
  auto isBool = [&value](const char* key) {
    auto it = value.FindMember(key);
    return it != value.MemberEnd() && it->value.IsBool();
  };
  // IsObject is tested first because FindMember needs an object. All three flags are checked
  // before the first is assigned, so a throw here leaves them unchanged, though the base part has
  // already been read.
  if (!value.IsObject() || !isBool("streamInited") || !isBool("packetInited") || !isBool("frameInited")) {
    throw SerializationException("error unserialize ffmpeg audio stream object", "Unserialize", __FILE__, __LINE__);
  }
  streamInited = value["streamInited"].GetBool();
  packetInited = value["packetInited"].GetBool();
  frameInited = value["frameInited"].GetBool();
}
