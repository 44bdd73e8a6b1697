/*
 * Opens an audio encoder from the export's settings, then passes frames in and packets out. init
 * fills the codec context, opens it and only then adds the output stream, so a failed open leaves
 * no stray stream in the output. Afterwards the caller sends one frame and receives until the
 * result is negative; AVERROR(EAGAIN) then means that the encoder wants more input.
 */
#include "Encoder/AudioEnhancer/AudioAVCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "Base/LogSink.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/EncoderSelection.h"

bool AudioAVCodec::init(const std::shared_ptr<IEncoderConfig>& config, AVFormatContext* output) {
  auto* concrete = dynamic_cast<EncoderConfig*>(config.get());
  if (concrete == nullptr || output == nullptr) return false;
  int sampleFormat = AV_SAMPLE_FMT_NONE;
  const std::string name = AudioEncoderNameForCodec(*concrete, &sampleFormat);
  const AVCodec* codec = name.empty() ? nullptr : avcodec_find_encoder_by_name(name.c_str());
  if (codec == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioAVCodec::init() could not find encoder: %s", name.c_str());
    return false;
  }
  // The member owns the context from here on, so the early returns below need not free it.
  codecContext.reset(avcodec_alloc_context3(codec));
  AVCodecContext* context = codecContext.get();
  if (context == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioAVCodec::init() avcodec_alloc_context3 file");
    return false;
  }
  const int mask = concrete->GetChannelLayout();
  // The cast through uint32_t stops sign extension: a mask with bit 31 set would otherwise turn on
  // all the upper 32 bits of the 64-bit mask as well.
  if (av_channel_layout_from_mask(&context->ch_layout, static_cast<uint64_t>(static_cast<uint32_t>(mask))) < 0) {
    LogPrint(LOG_FATAL, __FILE__, __LINE__, "AudioEncoder.av_channel_layout_from_mask: invalid mask values %d", mask);
    return false;
  }
  context->sample_fmt = static_cast<AVSampleFormat>(sampleFormat);
  context->sample_rate = concrete->GetSampleRate();
  // Without it the encoder's packet durations and stamps are in no known unit.
  context->time_base = AVRational{1, context->sample_rate};
  context->compression_level = concrete->GetCompressionLevel();

  const AUDIO_CODEC audioCodec = concrete->GetAudioCodec();
  // The quality flag makes an encoder follow global_quality, set below. "abr" is an MP3 encoder's
  // private option, so it is set for that codec alone: 1 for ABR, 0 for the remaining modes.
  if (concrete->GetAudioBitrateMode() == BITRATE_MODE_VBR) {
    context->flags |= AV_CODEC_FLAG_QSCALE;
  } else if (audioCodec == AUDIO_CODEC_MP3) {
    av_opt_set_int(context->priv_data, "abr", concrete->GetAudioBitrateMode() == BITRATE_MODE_ABR ? 1 : 0, 0);
  }
  if (audioCodec == AUDIO_CODEC_AAC) {
    // libfdk_aac gets the configured quality as it is, another AAC encoder ten times that: 5
    // becomes 50.
    context->global_quality = name == "libfdk_aac" ? concrete->GetAudioQuality() : concrete->GetAudioQuality() * 10;
  } else {
    // libopus refuses to open with any global quality; its rate comes from the bit rate alone.
    if (name != "libopus") context->global_quality = concrete->GetAudioQuality();
    context->bit_rate = concrete->GetAudioBitrate();
  }
  // Such containers keep the codec headers once in the stream's parameters instead of in the
  // packets. The flag only works when set before the open.
  if (output->oformat && (output->oformat->flags & AVFMT_GLOBALHEADER)) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* options = nullptr;
  // libopus refuses 4.0 in its default mapping family.
  const AVChannelLayout quad = AV_CHANNEL_LAYOUT_4POINT0;
  if (name == "libopus" && av_channel_layout_compare(&context->ch_layout, &quad) == 0)
    av_dict_set(&options, "mapping_family", "255", 0);
  int result = avcodec_open2(context, codec, &options);
  // The open leaves the options it did not use in the dictionary, so it is freed on success and
  // failure alike.
  av_dict_free(&options);
  if (result < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder avcodec_open2 fail:%d", result);
    return false;
  }
  AVStream* stream = avformat_new_stream(output, nullptr);
  if (stream == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioAVCodec::init() could not allocate stream");
    return false;
  }
  stream->time_base = AVRational{1, concrete->GetSampleRate()};
  // nb_streams already counts the new stream: the second one gets id 1.
  stream->id = static_cast<int>(output->nb_streams) - 1;
  // Must follow the open, which fills in the extradata and frame size copied here.
  result = avcodec_parameters_from_context(stream->codecpar, context);
  if (result < 0) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "AudioEncoder avcodec_parameters_from_context fail:%d", result);
    return false;
  }
  // An encoder that takes frames of any length reports 0; callers then get 1024.
  frameSize = context->frame_size > 0 ? context->frame_size : 1024;
  streamIndex = stream->index;
  timeBase = stream->time_base;
  return true;
}

// A null frame starts the flush, after which the encoder takes no more frames.
int AudioAVCodec::sendFrame(AVFrame* frame) { return avcodec_send_frame(codecContext.get(), frame); }

std::pair<int, AudioAVCodec::PacketPtr> AudioAVCodec::receivePacket() {
  PacketPtr packet(AllocTrackedAVPacket("AudioEncoder::EncodeFrame"));
  if (!packet) return {AVERROR(ENOMEM), nullptr};
  int result = avcodec_receive_packet(codecContext.get(), packet.get());
  // Set after the receive call, because that call resets the packet first.
  packet->stream_index = streamIndex;
  packet->time_base = timeBase;
  return {result, std::move(packet)};
}
