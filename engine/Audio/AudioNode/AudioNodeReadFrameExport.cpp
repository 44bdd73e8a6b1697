#include "Audio/AudioNode/AudioNodeReadFrameExport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Audio/AudioBasics/AdtsParser.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"

namespace {

constexpr int kSendFailureBudget = 10;
// Enough for the decoders' overlap and an MP3 bit reservoir; a codec that asks for more (Opus,
// 80 ms) gets what it asks.
constexpr int64_t kMinimumPrerollUs = 100000;

int64_t Pack(AVRational rational) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(rational.den)) << 32) |
                              static_cast<uint32_t>(rational.num));
}

}  // namespace

AudioNodeReadFrameExport::AudioNodeReadFrameExport() : firstPacketPts_(AV_NOPTS_VALUE) {}

// Members go in reverse order: the decoder before the demuxer.
AudioNodeReadFrameExport::~AudioNodeReadFrameExport() = default;

bool AudioNodeReadFrameExport::init(const std::string& path, int streamIndex, double seekSeconds) {
  seekTime_ = seekSeconds;
  stopRequested_ = false;
  opened_ = false;
  atFileStart_ = false;
  endOfStream_ = false;
  draining_ = false;
  sought_ = false;
  startPts_ = AV_NOPTS_VALUE;
  firstPacketPts_ = AV_NOPTS_VALUE;
  pendingSamples_ = 0;
  path_ = path;
  current_.reset();
  heldPacket_.reset();
  streamIndex_ = streamIndex;
  decoder_.reset();
  demuxer_.reset();

  if (!open()) return false;

  const AVStream* stream = demuxer_->streams[streamIndex_];
  const AVRational streamBase = stream->time_base;
  timeBase_ = Pack(streamBase);
  seekTarget_ = av_rescale_q(static_cast<int64_t>(std::trunc(seekTime_ * 1000000)), AVRational{1, 1000000}, streamBase);
  // The decoders of overlapped transforms (AAC, AC-3, MP3, Opus) rebuild a packet's first
  // samples from the packets before it: decoding from the packet that holds the start gives
  // silence ramping up instead, and a sound right at the start is lost. So the reading starts a
  // little earlier and the alignment drops what comes before the start. Near the stream's start
  // it starts at the file's first packet, where the demuxer also marks the encoder's priming
  // samples to be skipped (a seek to a time before the start lands elsewhere in some formats).
  int64_t prerollUs = kMinimumPrerollUs;
  if (stream->codecpar->seek_preroll > 0 && stream->codecpar->sample_rate > 0)
    prerollUs = std::max(prerollUs, av_rescale(stream->codecpar->seek_preroll, 1000000, stream->codecpar->sample_rate));
  const int64_t prerollTarget = seekTarget_ - av_rescale_q(prerollUs, AVRational{1, 1000000}, streamBase);
  const int64_t streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  if (prerollTarget <= streamStart && atFileStart_) {
    opened_ = true;
    return true;
  }
  sought_ = true;
  const bool placed =
      (prerollTarget > streamStart &&
       av_seek_frame(demuxer_.get(), streamIndex_, prerollTarget, AVSEEK_FLAG_BACKWARD) >= 0) ||
      av_seek_frame(demuxer_.get(), streamIndex_, seekTarget_, AVSEEK_FLAG_BACKWARD) >= 0 ||
      av_seek_frame(demuxer_.get(), -1, static_cast<int64_t>(seekTime_ * 1000000), AVSEEK_FLAG_BACKWARD) >= 0;
  if (!placed) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "AudioNodeReadFrameExport::init() Seek failed\xEF\xBC\x8C" "file:%s,useStreamIndex:%d,seekPts:%ld",
             path_.c_str(), streamIndex_, static_cast<long>(seekTarget_));
    return false;
  }
  opened_ = true;
  return true;
}

bool AudioNodeReadFrameExport::open() {
  AVFormatContext* context = nullptr;
  const int result = OpenLocalMediaInput(&context, path_);
  if (result < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::open() Could not open file");
    return false;
  }
  demuxer_.reset(context);
  return openCodec();
}

bool AudioNodeReadFrameExport::openCodec() {
  if (avformat_find_stream_info(demuxer_.get(), nullptr) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioEncoder::Init() Could not find stream information");
    return false;
  }
  // The packets the probe read are kept for av_read_frame: the reading is still at the start.
  atFileStart_ = true;
  if (streamIndex_ < 0 || static_cast<unsigned>(streamIndex_) >= demuxer_->nb_streams) return false;
  AVStream* stream = demuxer_->streams[streamIndex_];
  if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return false;

  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::openCodec() Unsupported codec\n");
    return false;
  }
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::openCodec() AVCodecContext null.");
    return false;
  }
  avcodec_parameters_to_context(decoder_.get(), stream->codecpar);
  // Without it the decoder drops the samples a file marks to skip (the encoder delay an MP4's
  // edit list hides) but leaves the frame's time stamp where the dropped samples began, and the
  // alignment then drops as many again.
  decoder_->pkt_timebase = stream->time_base;
  if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::openCodec() Could not open codec");
    return false;
  }

  AVChannelLayout& layout = decoder_->ch_layout;
  if (layout.order == AV_CHANNEL_ORDER_CUSTOM)
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::openCodec() AV_CHANNEL_ORDER_CUSTOM");
  if (layout.order != AV_CHANNEL_ORDER_NATIVE || layout.u.mask == 0) {
    const int channels = layout.nb_channels;
    if (channels == 0) LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::openCodec() nb_channels 0.");
    av_channel_layout_uninit(&layout);
    av_channel_layout_default(&layout, channels);
  }
  av_channel_layout_uninit(&format_.channelLayout);
  if (layout.order == AV_CHANNEL_ORDER_NATIVE &&
      av_channel_layout_from_mask(&format_.channelLayout, layout.u.mask) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioTargetSource::setTarget() av_channel_layout_from_mask fail");
    return false;
  }
  format_.sampleRate = decoder_->sample_rate;
  format_.sampleFormat = decoder_->sample_fmt;

  int channels = format_.Channels();
  int rate = format_.sampleRate;
  if (channels < 1 || rate < 1) {
    int probedChannels = 0;
    int probedRate = 0;
    atFileStart_ = false;
    if (AdtsParser().ProbeAdtsAudioParams(demuxer_.get(), streamIndex_, probedChannels, probedRate)) {
      if (channels < 1) channels = probedChannels;
      if (rate < 1) rate = probedRate;
    }
    if (channels < 1 || rate < 1) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::openCodec() fail nb_channels=%d,sampleRate=%d",
               channels, rate);
      return false;
    }
    if (format_.Channels() < 1) {
      av_channel_layout_uninit(&format_.channelLayout);
      av_channel_layout_default(&format_.channelLayout, channels);
    }
    format_.sampleRate = rate;
  }
  timeBase_ = Pack(stream->time_base);
  return true;
}

TrackedFrame AudioNodeReadFrameExport::readFrame() {
  if (!opened_) return nullptr;
  for (;;) {
    if (endOfStream_ || stopRequested_) return nullptr;
    if (!current_) {
      TrackedFrame frame(AllocTrackedAVFrame("AudioNodeReadFrameExport::readFrame"));
      if (!frame) {
        endOfStream_ = true;
        return nullptr;
      }
      const int result = avcodec_receive_frame(decoder_.get(), frame.get());
      if (result == AVERROR(EAGAIN)) {
        if (!avcodecSend()) {
          endOfStream_ = true;
          return nullptr;
        }
        continue;
      }
      if (result == AVERROR_EOF) {
        endOfStream_ = true;
        return nullptr;
      }
      if (result < 0) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::readFrame() Receive frame error: %d.", result);
        readFailed_ = true;
        endOfStream_ = true;
        return nullptr;
      }
      if (startPts_ == AV_NOPTS_VALUE) {
        startPts_ = frame->pts;
        if (startPts_ == AV_NOPTS_VALUE) {
          startPts_ = frame->pkt_dts;
          LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::readFrame() frame->pkt_dts=%ld",
                   static_cast<long>(frame->pkt_dts));
          if (startPts_ == AV_NOPTS_VALUE) startPts_ = firstPacketPts_;
        }
        const int64_t firstSample = sought_ ? SampleOnFrameGrid(startPts_, frame->nb_samples) : AV_NOPTS_VALUE;
        if (firstSample != AV_NOPTS_VALUE) {
          SetPendingFromStart(firstSample, Pack(AVRational{1, format_.sampleRate}), seekTime_);
        } else {
          SetPendingFromStart(startPts_, timeBase_, seekTime_);
        }
      }
      current_ = std::move(frame);
    }
    TrackedFrame out;
    if (Align(current_, out) == AlignResult::Frame) return out;
  }
}

int64_t AudioNodeReadFrameExport::SampleOnFrameGrid(int64_t pts, int frameSamples) const {
  const AVStream* stream = demuxer_->streams[streamIndex_];
  const AVRational base = stream->time_base;
  const int rate = format_.sampleRate;
  if (pts == AV_NOPTS_VALUE || stream->start_time == AV_NOPTS_VALUE || frameSamples <= 0 || rate <= 0) {
    return AV_NOPTS_VALUE;
  }
  // A time base that tells samples apart places the frame itself.
  if (base.num <= 0 || base.den <= 0 || static_cast<int64_t>(base.num) * rate <= base.den) return AV_NOPTS_VALUE;
  const AVRational samples{1, rate};
  const int64_t start = av_rescale_q(stream->start_time, base, samples);
  const int64_t at = av_rescale_q(pts, base, samples);
  const int64_t frames = static_cast<int64_t>(std::llround(static_cast<double>(at - start) / frameSamples));
  const int64_t snapped = start + frames * frameSamples;
  // A time stamp is off by its own rounding and by that of a shift the muxer gave the whole
  // stream (an AAC stream moved by its 1024 priming samples), together less than a tick. Further
  // off, the frames are not all this long.
  const int64_t tick = av_rescale_q(1, base, samples);
  return std::abs(snapped - at) <= tick ? snapped : AV_NOPTS_VALUE;
}

bool AudioNodeReadFrameExport::avcodecSend() {
  // The drain packet went in already: the decoder answers EOF once it is empty.
  if (draining_) return false;
  int failures = 0;
  for (;;) {
    TrackedPacket packet = std::move(heldPacket_);
    if (!packet) {
      packet.reset(AllocTrackedAVPacket("AudioNodeReadFrameExport::avcodecSend()"));
      if (!packet) return false;
      const int read = av_read_frame(demuxer_.get(), packet.get());
      if (read < 0) {
        if (read != AVERROR_EOF) {
          LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::avcodecSend() Read error: %d", read);
          readFailed_ = true;
          return false;
        }
        // The decoder may still hold frames: an empty packet lets it hand them out.
        draining_ = true;
        return avcodec_send_packet(decoder_.get(), nullptr) >= 0;
      }
      if (packet->stream_index != streamIndex_) continue;
    }
    const int result = avcodec_send_packet(decoder_.get(), packet.get());
    if (result >= 0) {
      if (firstPacketPts_ == AV_NOPTS_VALUE)
        firstPacketPts_ = packet->pts != AV_NOPTS_VALUE ? packet->pts : seekTarget_;
      return true;
    }
    if (result == AVERROR(EAGAIN)) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::avcodecSend() Send packet EAGAIN: %d\n", result);
      // Kept, not dropped: it goes in once the caller has taken the frames that block it.
      heldPacket_ = std::move(packet);
      return true;
    }
    if (result == AVERROR_EOF) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::avcodecSend() Send packet AVERROR_EOF: %d\n",
               result);
      return false;
    }
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioNodeReadFrameExport::avcodecSend() Send packet error: %d\n", result);
    if (++failures >= kSendFailureBudget) {
      readFailed_ = true;
      return false;
    }
  }
}
