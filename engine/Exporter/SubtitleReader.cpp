/*
 * Feeds subtitles from a separate file into an export, and passes encoded packets through a
 * bitstream filter on a worker thread. Start opens the subtitle file, adds a stream to the output
 * and picks a route: packets are copied when the container takes their codec, otherwise text is
 * decoded and encoded again. StartThread then launches Run, which fills queue_ and closes it with
 * a null packet. BSFilter sits between two packet queues: Init chooses the filter, Push supplies
 * packets, and Finish drains them before it ends the output queue.
 */
#include "Exporter/SubtitleReader.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "Base/FileOperations.h"
#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"
#include "Decoder/FFmpegDecoder/FFmpegFileHandle.h"
#include "Decoder/FFmpegDecoder/FFmpegTextStream.h"

namespace {

// Groups format names by the subtitle codecs they accept; kOther accepts none here.
enum class ContainerKind { kWebm, kMatroska, kMp4, kOther };

// Matches by substring, so lists of names work too: "matroska,webm" gives kWebm, because webm is
// tested first, and "mov,mp4,m4a" gives kMp4.
ContainerKind KindOf(const char* formatName) {
  if (formatName == nullptr) return ContainerKind::kOther;
  if (std::strstr(formatName, "webm") != nullptr) return ContainerKind::kWebm;
  if (std::strstr(formatName, "matroska") != nullptr) return ContainerKind::kMatroska;
  if (std::strstr(formatName, "mp4") != nullptr || std::strstr(formatName, "mov") != nullptr) {
    return ContainerKind::kMp4;
  }
  return ContainerKind::kOther;
}

const char* CodecName(int codecId) { return avcodec_get_name(static_cast<AVCodecID>(codecId)); }

}  // namespace

// Decides in Start between copying and re-encoding: true means packets of this codec can be stored
// unchanged.
bool ContainerSupportsSubtitleCodec(const char* formatName, int codecId) {
  if (formatName == nullptr || codecId == AV_CODEC_ID_NONE) return false;
  switch (KindOf(formatName)) {
    case ContainerKind::kWebm:
      return codecId == AV_CODEC_ID_WEBVTT;
    case ContainerKind::kMatroska:
      // DVD, DVB and PGS subtitles are bitmaps. Start does not re-encode bitmaps, so this copy
      // route is their only way into an output.
      switch (codecId) {
        case AV_CODEC_ID_DVD_SUBTITLE:
        case AV_CODEC_ID_DVB_SUBTITLE:
        case AV_CODEC_ID_TEXT:
        case AV_CODEC_ID_SSA:
        case AV_CODEC_ID_HDMV_PGS_SUBTITLE:
        case AV_CODEC_ID_SUBRIP:
        case AV_CODEC_ID_WEBVTT:
        case AV_CODEC_ID_ASS:
          return true;
        default:
          return false;
      }
    case ContainerKind::kMp4:
      // A SubRip source for MP4 gets false here, and Start then converts it to MOV_TEXT, the
      // fallback for this kind.
      return codecId == AV_CODEC_ID_MOV_TEXT || codecId == AV_CODEC_ID_TTML;
    case ContainerKind::kOther:
      break;
  }
  return false;
}

// The codec returned for a container must also pass ContainerSupportsSubtitleCodec for it, and
// FFmpeg needs an encoder for it. AV_CODEC_ID_NONE means there is nothing to convert to.
int FallbackTextSubtitleCodec(const char* formatName) {
  switch (KindOf(formatName)) {
    case ContainerKind::kWebm:
      return AV_CODEC_ID_WEBVTT;
    case ContainerKind::kMatroska:
      return AV_CODEC_ID_SUBRIP;
    case ContainerKind::kMp4:
      return AV_CODEC_ID_MOV_TEXT;
    case ContainerKind::kOther:
      break;
  }
  return AV_CODEC_ID_NONE;
}

SubtitleReader::SubtitleReader() = default;

// The order matters: disabling the queue releases a worker waiting in Push for room, Exit then
// ends the thread, and only afterwards may the input and codecs go, since Run uses them without a
// lock.
SubtitleReader::~SubtitleReader() {
  queue_.Enabled(false);
  Exit(true);
  CloseInput();
  FreeCodecs();
}

void SubtitleReader::CloseInput() {
  if (input_ != nullptr) avformat_close_input(&input_);
}

// avcodec_free_context accepts a null context and leaves the pointer null, so this may run after a
// partial Start and again after Run.
void SubtitleReader::FreeCodecs() {
  avcodec_free_context(&decoder_);
  avcodec_free_context(&encoder_);
}

// Prepares everything on the caller's thread. On true, output_ and outputStream_ are set, along
// with either passthrough_ or both codec contexts; on false the input is closed and the file gives
// no subtitles. It adds a stream, so it must run before the output's header is written.
bool SubtitleReader::Start(const std::string& language, const std::string& path, AVFormatContext* output) {
  if (IsRunning()) {
    // A programming error; refused rather than stopping the process.
    LogPrint(LOG_ERR, __FILE__, __LINE__, "SubtitleReader started while thread is not finished.");
    return false;
  }
  // Results of an earlier Start are dropped first. After a refusal output_ is null and
  // outputStream_ is -1, which makes either route of Run return at once.
  passthrough_ = false;
  CloseInput();
  FreeCodecs();
  output_ = nullptr;
  outputStream_ = -1;
  if (output == nullptr || !FileOperations::Exists(path)) return false;

  path_ = path;
  input_ = FFmpegFileHandle::OpenFile(path);
  if (input_ == nullptr) return false;
  // The two -1 arguments ask for no particular stream and no related one, leaving the choice to
  // FFmpeg. The result is negative when the file has no subtitle stream.
  int best = av_find_best_stream(input_, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  if (best < 0) {
    CloseInput();
    return false;
  }
  inputStream_ = best;
  AVStream* source = input_->streams[best];
  // Must be read before avformat_new_stream: the old count is the new stream's index, so an output
  // holding streams 0 and 1 gives 2.
  const int nextIndex = static_cast<int>(output->nb_streams);
  const char* containerName = (output->oformat != nullptr && output->oformat->name != nullptr) ? output->oformat->name : "";
  const int codecId = source->codecpar->codec_id;

  if (ContainerSupportsSubtitleCodec(containerName, codecId)) {
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr) {
      CloseInput();
      return false;
    }
    if (avcodec_parameters_copy(stream->codecpar, source->codecpar) < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "SubtitleReader: copy codec parameters failed for %s", path.c_str());
      CloseInput();
      return false;
    }
    // The tag belongs to the source container and may be invalid in this one; zero lets the muxer
    // choose its own.
    stream->codecpar->codec_tag = 0;
    stream->time_base = source->time_base;
    if (!language.empty()) av_dict_set(&stream->metadata, "language", language.c_str(), 0);
    const AVDictionaryEntry* title = av_dict_get(source->metadata, "title", nullptr, 0);
    std::string titleText = (title != nullptr && title->value != nullptr) ? title->value : "";
    if (!titleText.empty()) av_dict_set(&stream->metadata, "title", titleText.c_str(), 0);
    output_ = output;
    outputStream_ = nextIndex;
    passthrough_ = true;
    LogPrint(LOG_INFO, __FILE__, __LINE__, "SubtitleReader: passthrough %s lang='%s' title='%s' (%s -> %s)",
             CodecName(codecId), language.c_str(), titleText.c_str(), path.c_str(), containerName);
    return true;
  }

  const int fallback = FallbackTextSubtitleCodec(containerName);
  // The fallbacks are all text codecs, and a bitmap subtitle holds no text to encode.
  if (fallback == AV_CODEC_ID_NONE || IsBitmapSubtitleCodec(codecId)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "SubtitleReader: container '%s' cannot store subtitle codec %s, skip: %s",
             containerName, CodecName(codecId), path.c_str());
    CloseInput();
    return false;
  }
  // Shared exit for the re-encode setup: releases whatever has been opened so far and returns
  // false.
  auto fail = [this]() {
    FreeCodecs();
    CloseInput();
    return false;
  };
  const AVCodec* decoder = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
  if (decoder == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "SubtitleReader: no decoder for subtitle codec %s, skip: %s",
             CodecName(codecId), path.c_str());
    return fail();
  }
  decoder_ = avcodec_alloc_context3(decoder);
  if (decoder_ == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Codec context open faild for codec: %s", decoder->name);
    return fail();
  }
  // The parameters must be in the context before avcodec_open2, as the decoder reads the extradata
  // while opening.
  int ret = avcodec_parameters_to_context(decoder_, source->codecpar);
  if (ret >= 0) ret = avcodec_open2(decoder_, decoder, nullptr);
  if (ret < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Copy codec parameters failed: %s", AVErrorText(ret).c_str());
    return fail();
  }
  const AVCodec* encoder = avcodec_find_encoder(static_cast<AVCodecID>(fallback));
  if (encoder == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "SubtitleReader: no encoder for subtitle codec %s, skip: %s",
             CodecName(fallback), path.c_str());
    return fail();
  }
  encoder_ = avcodec_alloc_context3(encoder);
  if (encoder_ == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "SubtitleReader: alloc subtitle encoder context failed, skip: %s",
             path.c_str());
    return fail();
  }
  // Only the time base and the header: the source's parameters (its extradata) are the
  // source codec's, and an encoder that sets its own extradata would drop them unfreed.
  encoder_->codec_id = static_cast<AVCodecID>(fallback);
  encoder_->codec_type = AVMEDIA_TYPE_SUBTITLE;
  encoder_->time_base = source->time_base;
  // The header exists only once the decoder is open, and text encoders read it while opening, so
  // the copy has to happen between the two avcodec_open2 calls.
  if (decoder_->subtitle_header != nullptr && decoder_->subtitle_header_size > 0) {
    // The encoder frees its header: it gets its own copy of the decoder's.
    auto* header = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(decoder_->subtitle_header_size) + 1));
    if (header == nullptr) return fail();
    std::memcpy(header, decoder_->subtitle_header, static_cast<size_t>(decoder_->subtitle_header_size));
    encoder_->subtitle_header = header;
    encoder_->subtitle_header_size = decoder_->subtitle_header_size;
  }
  ret = avcodec_open2(encoder_, encoder, nullptr);
  if (ret < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "avcodec_open2: %s", AVErrorText(ret).c_str());
    return fail();
  }
  // The stream is added only after both codecs have opened, so the failures above leave the output
  // without an unused stream.
  AVStream* stream = avformat_new_stream(output, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder_) < 0) return fail();
  stream->time_base = encoder_->time_base;
  if (!language.empty()) av_dict_set(&stream->metadata, "language", language.c_str(), 0);
  output_ = output;
  outputStream_ = nextIndex;
  return true;
}

// A call while started_ is set does nothing. The queue is enabled before the thread starts, so the
// first Push finds it ready.
void SubtitleReader::StartThread() {
  if (started_) return;
  started_ = true;
  queue_.Enabled(true);
  SecureThread::Start("SubtitleReader");
}

// Runs on the worker thread, which alone uses the input and codecs until it ends.
void SubtitleReader::Run() {
  if (passthrough_) {
    RunPassthrough();
  } else {
    RunReencode();
  }
  // The null packet follows the last real one and marks the end for the consumer. It is pushed
  // even when a route returned early or stopped on an error.
  queue_.Push(nullptr, true);
  CloseInput();
  FreeCodecs();
}

// Copies the chosen stream's packets to the queue, repairing timestamps so that known dts values
// strictly increase, as muxers generally require.
void SubtitleReader::RunPassthrough() {
  if (input_ == nullptr || output_ == nullptr || outputStream_ < 0) return;
  AVStream* source = input_->streams[inputStream_];
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return;
  int64_t lastDts = AV_NOPTS_VALUE;
  int pushed = 0;
  while (!IsStopRequested() && av_read_frame(input_, packet) >= 0) {
    if (packet->stream_index != inputStream_) {
      av_packet_unref(packet);
      continue;
    }
    // The reading packet is reused for each frame, so the queue gets a separate packet holding its
    // own reference to the data.
    AVPacket* copy = AllocTrackedAVPacket("SubtitleReader passthrough packet");
    if (copy == nullptr || av_packet_ref(copy, packet) < 0) {
      FreeAVPacket(&copy);
      av_packet_unref(packet);
      break;
    }
    av_packet_unref(packet);
    // The timestamps stay in source units. The muxer may change the stream's time base when it
    // writes the header, so the packet carries the base its values are in.
    copy->time_base = source->time_base;
    copy->stream_index = outputStream_;
    // A missing timestamp is taken from the other one. If both are missing they stay unset, and
    // the steps below leave them alone.
    if (copy->pts == AV_NOPTS_VALUE) copy->pts = copy->dts;
    if (copy->dts == AV_NOPTS_VALUE) copy->dts = copy->pts;
    if (copy->pts != AV_NOPTS_VALUE && copy->pts < 0) copy->pts = 0;
    if (copy->dts != AV_NOPTS_VALUE && copy->dts < 0) copy->dts = 0;
    // Runs after the clamp, which can itself create equal values: dts -20 and -10 both become 0,
    // and the second is then moved to 1. With lastDts 100, a packet with dts 98 and pts 98 shifts
    // by 3 to 101; moving both keeps their distance.
    if (lastDts != AV_NOPTS_VALUE && copy->dts != AV_NOPTS_VALUE && copy->dts <= lastDts) {
      const int64_t shift = lastDts + 1 - copy->dts;
      copy->dts += shift;
      if (copy->pts != AV_NOPTS_VALUE) copy->pts += shift;
    }
    if (copy->dts != AV_NOPTS_VALUE) lastDts = copy->dts;
    if (!queue_.Push(copy, true)) break;
    ++pushed;
  }
  av_packet_free(&packet);
  LogPrint(LOG_INFO, __FILE__, __LINE__, "SubtitleReader: passthrough finished, pushed=%d (%s)", pushed,
           path_.c_str());
}

// Decodes each subtitle and encodes it in the fallback codec, giving at most one output packet per
// input packet.
void SubtitleReader::RunReencode() {
  if (input_ == nullptr || decoder_ == nullptr || encoder_ == nullptr || output_ == nullptr || outputStream_ < 0) {
    return;
  }
  // The buffer is 64 bytes larger than the encoder's limit, because av_packet_from_data needs
  // zeroed padding after the payload.
  constexpr int kBufferSize = 16448;
  constexpr int kEncodeLimit = 16384;
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr) return;
  while (!IsStopRequested() && av_read_frame(input_, packet) == 0) {
    if (packet->stream_index != inputStream_) {
      av_packet_unref(packet);
      continue;
    }
    AVSubtitle subtitle{};
    int got = 0;
    int ret = avcodec_decode_subtitle2(decoder_, &subtitle, &got, packet);
    if (ret < 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Could not decode subtitle: %s\n", AVErrorText(ret).c_str());
      av_packet_unref(packet);
      break;
    }
    // Errors set this flag instead of leaving at once, so the subtitle and the packet are still
    // released below.
    bool stop = false;
    if (got != 0) {
      auto* buffer = static_cast<uint8_t*>(av_mallocz(kBufferSize));
      int size = buffer == nullptr ? -1 : avcodec_encode_subtitle(encoder_, buffer, kEncodeLimit, &subtitle);
      if (size < 0) {
        LogPrint(LOG_WARN, __FILE__, __LINE__, "Could encode subtitle: %s\n", AVErrorText(size).c_str());
        av_free(buffer);
        stop = true;
      } else if (size == 0) {
        av_free(buffer);
      } else {
        AVPacket* out = AllocTrackedAVPacket("SubtitleReader encoded packet");
        // On success the packet owns the buffer; on failure it still belongs to this code and is
        // freed here.
        if (out == nullptr || av_packet_from_data(out, buffer, size) < 0) {
          av_free(buffer);
          FreeAVPacket(&out);
          stop = true;
        } else {
          // The encoder returns only bytes, so the timing comes from the source packet.
          out->pts = packet->pts;
          out->dts = packet->dts;
          out->duration = packet->duration;
          out->time_base = output_->streams[outputStream_]->time_base;
          out->stream_index = outputStream_;
          if (!queue_.Push(out, true)) stop = true;
        }
      }
      avsubtitle_free(&subtitle);
    }
    av_packet_unref(packet);
    if (stop) break;
  }
  av_packet_free(&packet);
}

// The output queue is borrowed and must outlive this object.
BSFilter::BSFilter(PacketQueue* output) : output_(output) { SecureThread::Start("BSFilter"); }

// The thread must have ended before the filter is freed, since Run uses filter_ without a lock.
BSFilter::~BSFilter() {
  input_.Enabled(false);
  Exit(true);
  av_bsf_free(&filter_);
}

// Packets queued before Init, or after Reset, do not count as work until Init sets the flag.
bool BSFilter::HasWork() { return initialized_ && !input_.Empty(); }

// Sets up one batch. H.264 and HEVC get the filter that turns length-prefixed units into Annex B
// start codes; for a null stream or another codec filter_ stays null and Run forwards packets
// unchanged.
bool BSFilter::Init(AVStream* stream) {
  // The worker may still be using the old filter, so it has to be idle before that is freed.
  WaitUntilIdle();
  av_bsf_free(&filter_);
  if (stream != nullptr) {
    const char* name = nullptr;
    if (stream->codecpar->codec_id == AV_CODEC_ID_H264) name = "h264_mp4toannexb";
    if (stream->codecpar->codec_id == AV_CODEC_ID_HEVC) name = "hevc_mp4toannexb";
    if (name != nullptr) {
      const AVBitStreamFilter* kind = av_bsf_get_by_name(name);
      if (kind == nullptr || av_bsf_alloc(kind, &filter_) < 0) return false;
      if (avcodec_parameters_copy(filter_->par_in, stream->codecpar) < 0) {
        av_bsf_free(&filter_);
        return false;
      }
      // Input parameters and time base must both be set before av_bsf_init, which reads them.
      filter_->time_base_in = stream->time_base;
      if (av_bsf_init(filter_) < 0) {
        av_bsf_free(&filter_);
        return false;
      }
    }
  }
  // The flag is raised last, so the worker sees a fully built filter when it is woken.
  Lock();
  initialized_ = true;
  UnlockAndNotify();
  SecureThread::Start("BSFilter");
  return true;
}

bool BSFilter::Push(AVPacket* packet) {
  // The queue's own wait for room is the back-pressure; disabling it (destructor) ends the wait.
  bool pushed = input_.Push(packet, true);
  WakeWaiters();
  return pushed;
}

// Ends a batch. The null packet tells the worker to drain, and the output gets its own end marker
// only once the worker is idle, so that no filtered packet can follow it.
void BSFilter::Finish() {
  input_.Push(nullptr, false);
  WakeWaiters();
  WaitUntilIdle();
  output_->Push(nullptr, false);
}

bool BSFilter::IsInitialized() {
  Lock();
  bool initialized = initialized_;
  UnlockAndNotify();
  return initialized;
}

// Disabling the queue ends a Push that is waiting for room; it is enabled again for the next
// batch. The filter is left for Run or Init to free.
bool BSFilter::Reset() {
  Lock();
  initialized_ = false;
  UnlockAndNotify();
  input_.Enabled(false);
  input_.Enabled(true);
  return true;
}

// Each outer pass handles one batch, each inner pass one input packet.
void BSFilter::Run() {
  while (!IsStopRequested() && WaitForWork()) {
    bool batchEnded = false;
    while (!batchEnded && output_->Enabled()) {
      AVPacket* packet = input_.Pop();
      if (filter_ == nullptr) {
        if (packet == nullptr) break;
        output_->Push(packet, true);
        continue;
      }
      // On success the filter takes over the packet's contents, leaving only an empty shell to
      // free. A null packet signals the end of the stream.
      int ret = av_bsf_send_packet(filter_, packet);
      FreeAVPacket(&packet);
      if (ret == AVERROR(EAGAIN)) continue;
      if (ret < 0 && ret != AVERROR_EOF) break;
      // One input can yield several packets or none, so this reads until the filter wants more
      // input or, after the null packet, reports AVERROR_EOF.
      for (;;) {
        AVPacket* out = AllocTrackedAVPacket("BSFilter receive packet");
        if (out == nullptr) break;
        ret = av_bsf_receive_packet(filter_, out);
        if (ret < 0) {
          FreeAVPacket(&out);
          if (ret == AVERROR_EOF) batchEnded = true;
          break;
        }
        output_->Push(out, true);
      }
      if (input_.IsPushFinished() && input_.Empty()) batchEnded = true;
    }
    // A filter serves a single batch, since one drained to its end accepts no more packets. Init
    // must build a new one before the next batch.
    av_bsf_free(&filter_);
  }
}
