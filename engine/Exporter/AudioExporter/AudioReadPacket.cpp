/*
 * Opens a file, checks that the chosen stream is audio with a usable sample rate, and reads that
 * stream's packets. The order is open, seek, readPacket: seek sets the point before which
 * readPacket discards packets and the timestamp it gives to a first packet that has none. The two
 * static functions open the file on their own and share nothing with a reader.
 */
#include "Exporter/AudioExporter/AudioReadPacket.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Audio/AudioBasics/AdtsParser.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/LocalMediaInput.h"

namespace {
// Consecutive read errors tolerated before the stream is given up as failed.
constexpr int kMaxReadErrors = 16;
}  // namespace

AudioReadPacket::AudioReadPacket() = default;

AudioReadPacket::~AudioReadPacket() {
  codecCtx.reset();
  fmtCtx.reset();
}

bool AudioReadPacket::open(const std::string& path, int index) {
  AVFormatContext* context = nullptr;
  if (OpenLocalMediaInput(&context, path) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::open() Could not open file");
    return false;
  }
  // Owned before the codec is set up, so a failure in openCodec still closes the file with this
  // object.
  fmtCtx.reset(context);
  return openCodec(index);
}

bool AudioReadPacket::openCodec(int index) {
  if (avformat_find_stream_info(fmtCtx.get(), nullptr) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::openCodec() Could not find stream information");
    return false;
  }
  // The cast turns a negative index into a huge one, so a single comparison refuses both ends of
  // the range.
  if (static_cast<unsigned>(index) >= fmtCtx->nb_streams) return false;
  AVStream* stream = fmtCtx->streams[index];
  if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) return false;
  streamIndex = index;

  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::openCodec() Unsupported codec\n");
    return false;
  }
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::openCodec() AVCodecContext null.");
    return false;
  }
  codecCtx.reset(context);
  avcodec_parameters_to_context(context, stream->codecpar);
  if (avcodec_open2(context, codec, nullptr) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::openCodec() Could not open codec");
    return false;
  }
  sampleRate = context->sample_rate;
  // Some streams carry no rate in their parameters. The probe starts from the beginning of the
  // file, so a caller seeks to its own position only after open.
  if (sampleRate <= 0) {
    if (av_seek_frame(fmtCtx.get(), -1, 0, AVSEEK_FLAG_BACKWARD) < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::openCodec() Seek failed");
      return false;
    }
    int channels = 0;
    AdtsParser().ProbeAdtsAudioParams(fmtCtx.get(), streamIndex, channels, sampleRate);
  }
  // The rate becomes the denominator of the packets' output time base, so a stream without one
  // cannot be used.
  if (sampleRate <= 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::openCodec() sampleRate =%ld", static_cast<long>(sampleRate));
    return false;
  }
  return true;
}

void AudioReadPacket::seek(double seconds) {
  const int64_t usec = static_cast<int64_t>(seconds * 1000000.0);
  const AVRational tb = fmtCtx->streams[streamIndex]->time_base;
  // For example, 1.5 s is 1500000 microseconds and becomes pts 66150 in a time base of 1/44100.
  seekPts = av_rescale_q(usec, AVRational{1, 1000000}, tb);
  // A backward seek may land well before the target; readPacket drops what lies between by
  // comparing with seekPts.
  int result = av_seek_frame(fmtCtx.get(), streamIndex, seekPts, AVSEEK_FLAG_BACKWARD);
  nextPts = seekPts;
  // With stream -1 FFmpeg expects microseconds instead of the stream's time base, hence usec and
  // not seekPts.
  if (result < 0 && av_seek_frame(fmtCtx.get(), -1, usec, AVSEEK_FLAG_BACKWARD) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::seek() Seek failed\n");
  }
}

TrackedPacket AudioReadPacket::readPacket() {
  TrackedPacket packet(AllocTrackedAVPacket("AudioReadPacket::readPacket()"));
  if (!packet) return nullptr;
  const AVRational tb = fmtCtx->streams[streamIndex]->time_base;
  int errors = 0;
  while (true) {
    int result = av_read_frame(fmtCtx.get(), packet.get());
    if (result == AVERROR_EOF) return nullptr;
    if (result < 0) {
      // A damaged stretch is not the end of the file: read on past it, but give up on a file
      // that keeps failing, so the export reports it instead of a short output.
      if (result != AVERROR(EAGAIN) && ++errors > kMaxReadErrors) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::readPacket() read failed (%d)", result);
        failed_ = true;
        return nullptr;
      }
      continue;
    }
    errors = 0;
    // The demuxer delivers all streams of the file. The one packet object is reused, so its data
    // must be released before the next read.
    if (packet->stream_index != streamIndex) {
      av_packet_unref(packet.get());
      continue;
    }
    // A missing pts continues from the end of the previous packet: after pts 4096 with duration
    // 1024 it becomes 5120. Skipped packets advance nextPts too.
    if (packet->pts == AV_NOPTS_VALUE) packet->pts = nextPts;
    // A packet with no duration (some muxers leave it unset) keeps its place and is passed on;
    // it must not end the stream.
    nextPts = packet->pts + (packet->duration > 0 ? packet->duration : 0);
    if (packet->time_base.num == 0) packet->time_base = tb;
    // The packet's start decides, so one that begins before the seek point and reaches over it is
    // skipped.
    if (packet->pts >= seekPts) return packet;
    av_packet_unref(packet.get());
  }
}

std::vector<int> AudioReadPacket::getFileAudioStreamIndexs(const std::string& path) {
  std::vector<int> indexes;
  AVFormatContext* opened = nullptr;
  if (OpenLocalMediaInput(&opened, path) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::getFileAudioStreamIndexs() Could not open file");
    return indexes;
  }
  std::unique_ptr<AVFormatContext, AVFormatContextDeleter> context(opened);
  if (avformat_find_stream_info(context.get(), nullptr) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "AudioReadPacket::getFileAudioStreamIndexs() Could not find stream information");
    return indexes;
  }
  // These are container indexes, not a count of audio streams: video at 0 and audio at 1 and 2
  // gives 1, 2.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) indexes.push_back(static_cast<int>(i));
  }
  return indexes;
}

int AudioReadPacket::getFileAStreamBestIndex(const std::string& path) {
  AVFormatContext* opened = nullptr;
  if (OpenLocalMediaInput(&opened, path) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioReadPacket::getFileAStreamBestIndex() Could not open file");
    return -1;
  }
  std::unique_ptr<AVFormatContext, AVFormatContextDeleter> context(opened);
  if (avformat_find_stream_info(context.get(), nullptr) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "AudioReadPacket::getFileAStreamBestIndex() Could not find stream information");
    return -1;
  }
  int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__,
             "AudioReadPacket::getFileAStreamBestIndex() Could not find audio stream in input file '%s'.",
             path.c_str());
  }
  return index;
}
