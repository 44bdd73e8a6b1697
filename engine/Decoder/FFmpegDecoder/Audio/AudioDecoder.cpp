/*
 * Turns compressed audio packets into frames that carry a time stamp in the stream's time base.
 * createAVCodecCtx builds the FFmpeg context from the stream's parameters, sendPacket feeds it,
 * and receiveDecodedFrame takes one usable frame out of it per call. nextPts_ links the calls:
 * each audio frame leaves behind the time at which its successor should start, and Flush forgets
 * it.
 */
#include "Decoder/FFmpegDecoder/Audio/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/AudioStream.h"
#include "Decoder/FileHandle.h"

namespace {

constexpr const char* kFrameTag = "AudioDecoder::receiveDecodedFrame";

}  // namespace

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() { Shutdown(); }

void AudioDecoder::Flush() {
  nextPts_ = -1;
  AVDecoder::Flush();
}

int AudioDecoder::sendPacket(AVPacket* packet) {
  if (!codecContext) return kDecodeFailed;
  const int result = avcodec_send_packet(codecContext, packet);
  if (result >= 0) return kDecodeSuccess;
  // The codec is already draining after an earlier null packet and accepts nothing more until it
  // is flushed.
  if (result == AVERROR_EOF) return kDecodeEndOfStream;
  char error[64];
  LogPrint(LOG_WARN, __FILE__, __LINE__, "Audio Send packet faild, code: %d, msg: %s.", result,
           AVErrorString(error, sizeof(error), result));
  // Not a terminal code, so one packet that the codec rejects, a damaged one for instance, does
  // not count as the end of decoding.
  return kDecodeNeedMoreInput;
}

int AudioDecoder::receiveDecodedFrame(std::shared_ptr<MediaFrame>& out) {
  if (!codecContext) return kDecodeFailed;
  std::shared_ptr<Stream> stream = handle ? handle->GetStream() : nullptr;
  // Without a stream the 0/0 time base fails the check below, which leaves nextPts_ unknown
  // instead of rescaling by zero.
  const Rational timeBase = stream ? stream->TimeBase() : Rational(0, 0);
  for (;;) {
    // frame is null here once the last call has handed its AVFrame on, and still set when the loop
    // has just dropped one.
    ReuseTrackedAVFrame(&frame, kFrameTag);
    if (!frame) return kDecodeFailed;
    const int result = avcodec_receive_frame(codecContext, frame);
    if (result == AVERROR(EAGAIN)) return kDecodeNeedMoreInput;
    if (result == AVERROR_EOF) return kDecodeEndOfStream;
    if (result < 0) {
      char error[64];
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Audio Decode faild: %s: ", AVErrorString(error, sizeof(error), result));
      return kDecodeFailed;
    }
    int64_t pts = frame->pts;
    if (handle && handle->IsAudio()) {
      if (pts == AV_NOPTS_VALUE) pts = nextPts_ >= 0 ? nextPts_ : startPts;
      // Without a usable rate or time base the next frame cannot be placed after this one.
      if (frame->sample_rate > 0 && timeBase.Numerator() > 0 && timeBase.Denominator() > 0) {
        // Example: 1024 samples at 48000 Hz in a 1/1000 time base last 21 units, so a frame at 500
        // puts the next at 521. This comes before the drop below, so that dropped frames move the
        // time forward too.
        nextPts_ = pts + av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate},
                                      AVRational{timeBase.Numerator(), timeBase.Denominator()});
      } else {
        nextPts_ = -1;
      }
      // The frame's start decides, and a frame is never trimmed: with startPts 510 the frame at
      // 500 goes as a whole, though it lasts until 521, and the one at 521 is the first returned.
      if (pts < startPts) continue;
    }
    // The audio frame owns the AVFrame from here on.
    AVFrame* taken = frame;
    frame = nullptr;
    out = FFmpegAudioFrame::Create(taken);
    out->SetPts(timeBase, pts);
    return kDecodeSuccess;
  }
}

// Returns an opened context, which the caller then owns, or null; the failure paths after the
// allocation free the context themselves.
AVCodecContext* AudioDecoder::createAVCodecCtx() {
  AVStream* stream = GetAVStream(handle);
  if (!stream || !stream->codecpar) return nullptr;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "audio Fount none decoder %d", static_cast<int>(stream->codecpar->codec_id));
    return nullptr;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "audio Codec context open faild for codec: %s", codec->name);
    return nullptr;
  }
  const int copied = avcodec_parameters_to_context(context, stream->codecpar);
  if (copied < 0) {
    char error[64];
    LogPrint(LOG_WARN, __FILE__, __LINE__, "audio Copy codec parameters failed: %s",
             AVErrorString(error, sizeof(error), copied));
    avcodec_free_context(&context);
    return nullptr;
  }
  // Without it the codec cannot move a frame's time past the samples the container says to skip
  // (AC-3's encoder delay in MP4), and that frame would keep the time of its first, skipped sample.
  context->pkt_timebase = stream->time_base;
  AVChannelLayout& layout = context->ch_layout;
  // Both forms give a channel count without saying which speakers the channels belong to. They and
  // custom layouts are replaced by FFmpeg's default for the count, such as stereo for 2 or 5.1 for
  // 6, before the codec opens.
  const bool unspecified =
      layout.order == AV_CHANNEL_ORDER_UNSPEC || (layout.order == AV_CHANNEL_ORDER_NATIVE && layout.u.mask == 0);
  if (unspecified || layout.order == AV_CHANNEL_ORDER_CUSTOM) {
    // Read before the uninit, which resets the whole layout, count included.
    const int channels = layout.nb_channels;
    if (channels == 0) LogPrint(LOG_FATAL, __FILE__, __LINE__, "nb_channels 0 fail");
    av_channel_layout_uninit(&layout);
    av_channel_layout_default(&layout, channels);
  }
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}
