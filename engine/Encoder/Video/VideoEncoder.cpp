#include "Encoder/Video/VideoEncoder.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include "Base/LogSink.h"
#include "Base/ThreadName.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegFrame.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/EncoderCloseHold.h"
#include "Encoder/EncoderConfig.h"
#include "Encoder/EncoderSelection.h"
#include "Encoder/Video/VideoEncoderTesting.h"
#include "Encoder/Video/VideoRestartPoints.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::atomic<int64_t> g_stopWaitMs{20000};

// VideoEncoderTesting's hold on closes. Never destroyed: a thread held in it when the process
// ends must find it whole, as one held in the library would.
EncoderCloseHold& VideoCloseHold() {
  static auto* hold = new EncoderCloseHold();
  return *hold;
}

// Frees a codec context with the references a hardware encoder keeps beside it.
void FreeCodecContext(AVCodecContext*& context) {
  if (context == nullptr) return;
  av_buffer_unref(&context->hw_frames_ctx);
  if (context->opaque != nullptr) {
    auto* reference = static_cast<AVBufferRef*>(context->opaque);
    av_buffer_unref(&reference);
    context->opaque = nullptr;
  }
  avcodec_free_context(&context);
}

// SVT-AV1 (1.4) cannot let go of an encoder that never took a picture: its deinit, and the end
// of stream that libavcodec sends before it, wait for ever for a packet that never comes (a
// stand-alone open and free of the library hangs the same way). Given one black picture and the
// end first, it closes at once; what it makes of them is dropped.
bool IsUnfedSvtEncoder(AVCodecContext* context) {
  return context != nullptr && avcodec_is_open(context) != 0 && context->codec != nullptr &&
         std::strcmp(context->codec->name, "libsvtav1") == 0 && context->frame_number == 0;
}

void SettleUnfedSvtEncoder(AVCodecContext* context) {
  if (!IsUnfedSvtEncoder(context)) return;
  AVFrame* blank = av_frame_alloc();
  if (blank == nullptr) return;
  blank->format = context->pix_fmt;
  blank->width = context->width;
  blank->height = context->height;
  blank->pts = 0;
  if (av_frame_get_buffer(blank, 0) >= 0) {
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i) linesizes[i] = blank->linesize[i];
    av_image_fill_black(blank->data, linesizes, context->pix_fmt, AVCOL_RANGE_MPEG, blank->width, blank->height);
    if (avcodec_send_frame(context, blank) >= 0 && avcodec_send_frame(context, nullptr) >= 0) {
      AVPacket* packet = av_packet_alloc();
      while (packet != nullptr && avcodec_receive_packet(context, packet) >= 0) av_packet_unref(packet);
      av_packet_free(&packet);
    }
  }
  av_frame_free(&blank);
  if (IsUnfedSvtEncoder(context)) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "VideoEncoder: libsvtav1 took no picture before its close: it may not stop");
  }
}

// Gives the calling thread back its scheduling policy and priority at the end of the scope. An
// encoder may change the thread that opens it: SVT-AV1 makes it SCHED_FIFO 99 where the process
// may, and every thread started from it afterwards (ours: encoder, filters, writer, timers,
// tools) would inherit that and take whole cores from everything else.
class KeepThreadScheduling {
 public:
  KeepThreadScheduling() { kept_ = pthread_getschedparam(pthread_self(), &policy_, &param_) == 0; }
  ~KeepThreadScheduling() {
    int policy = 0;
    sched_param param{};
    if (!kept_ || pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
    if (policy == policy_ && param.sched_priority == param_.sched_priority) return;
    if (const int code = pthread_setschedparam(pthread_self(), policy_, &param_); code != 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "VideoEncoder: the thread's scheduling could not be restored (%d)", code);
    }
  }
  KeepThreadScheduling(const KeepThreadScheduling&) = delete;
  KeepThreadScheduling& operator=(const KeepThreadScheduling&) = delete;

 private:
  bool kept_ = false;
  int policy_ = SCHED_OTHER;
  sched_param param_{};
};

// avcodec_open2, leaving the calling thread's scheduling as it was.
int OpenCodec(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) {
  KeepThreadScheduling kept;
  return avcodec_open2(context, codec, options);
}

EncoderConfig& Concrete(const std::shared_ptr<IEncoderConfig>& config) {
  auto* concrete = dynamic_cast<EncoderConfig*>(config.get());
  if (concrete == nullptr) throw std::runtime_error("VideoEncoder needs an EncoderConfig");
  return *concrete;
}

}  // namespace

void VideoEncoderTesting::HoldCloses(bool hold) { VideoCloseHold().Hold(hold); }

void VideoEncoder::SetStopWaitMs(int64_t ms) { g_stopWaitMs = ms; }

void VideoEncoder::FitSizeToChroma(int pixelFormat, int& width, int& height) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  if (descriptor == nullptr || (descriptor->log2_chroma_w == 0 && descriptor->log2_chroma_h == 0)) return;
  width -= width % 2;
  height -= height % 2;
}

// An encoder being drained: the thread that sends it the end and takes its last packets.
struct VideoEncoder::Drain {
  std::thread thread;
  std::vector<AVPacket*> packets;  // the drain thread's until joined
  std::string error;               // the drain thread's until joined; empty when it drained
  double ms = 0;                   // the drain thread's until joined: how long it took
};

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder() {
  Stop();
  if (codecContext_ != nullptr) Close();
  Exit(true);
}

bool VideoEncoder::IsHardwareEncoder(const std::string& name) {
  std::string lower = Lower(name.empty() ? encoderName_ : name);
  for (const char* family : {"nvenc", "amf", "qsv", "videotoolbox"}) {
    if (lower.find(family) != std::string::npos) return true;
  }
  return false;
}

int VideoEncoder::TargetPixelFormat() { return EncoderPixelFormat(Concrete(config_), IsHardwareEncoder("")); }

void VideoEncoder::OpenFirstCandidate(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) {
  std::vector<std::string> candidates = EncoderNameForCodec(Concrete(config));
  while (!candidates.empty()) {
    encoderName_ = candidates.front();
    candidates.erase(candidates.begin());
    try {
      Init(config, output, encoderName_);
      return;
    } catch (const std::runtime_error& e) {
      Close();
      std::string suffix = candidates.empty() ? std::string() : "; fallback to " + candidates.front();
      LogPrint(LOG_WARN, __FILE__, __LINE__, "VideoEncoder Init Error [%s]: %s%s", encoderName_.c_str(), e.what(),
               suffix.c_str());
    }
  }
  encoderName_.clear();
  throw std::runtime_error("VideoEncoder Start Failed: None valid encoder.");
}

AVStream* VideoEncoder::CreateStream(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) {
  Stop();
  OpenFirstCandidate(config, output);
  Close();
  return stream_;
}

void VideoEncoder::Start(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output) {
  LogPrint(LOG_INFO, __FILE__, __LINE__, "Start Video Encoding.");
  Stop();
  OpenFirstCandidate(config, output);
  nextPts_ = 0;
  drainMs_ = 0;
  flushBeganNs_ = -1;
  contextStart_ = 0;
  restarts_ = VideoRestartPoints::Apply(Concrete(config));
  OpenPacketQueue();
  pipeline_.Init(config, this);
  errorCode_ = 0;
  SecureThread::Start("VideoEncoder");
}

void VideoEncoder::Stop() {
  SecureThread::Stop(false);
  ClosePacketQueue();
  pipeline_.Stop();
  if (stuck_) return;
  const int64_t waitMs = g_stopWaitMs.load();
  if (JoinFor(std::chrono::milliseconds(waitMs))) return;
  // The thread is inside the encoder library (a close that never returns): it is left there,
  // using no processor, until the process ends; a stop or a quit must not wait on it.
  std::string message;
  {
    // The writer's end of pass and the session's stop may both give up on it.
    std::lock_guard<std::mutex> lock(stuckMutex_);
    if (stuck_) return;
    stuckMessage_ = "The video encoder " + encoderName_ + " did not stop within " + EncoderStopWaitText(waitMs) +
                    " and is left running until the application quits.";
    message = stuckMessage_;
    stuck_ = true;
  }
  LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoEncoder: %s", message.c_str());
}

std::string VideoEncoder::StuckMessage() const {
  std::lock_guard<std::mutex> lock(stuckMutex_);
  return stuckMessage_;
}

bool VideoEncoder::AddFrame(std::shared_ptr<MediaFrame> frame) {
  if (!IsRunning()) return false;
  if (!frame) return pipeline_.PushFrame(nullptr);
  bool taken = pipeline_.PushFrame(frame);
  if (frame->GetFlag()) pipeline_.PushFrame(nullptr);
  return taken;
}

const AVCodec* VideoEncoder::FindEncoder(const std::string& name) { return avcodec_find_encoder_by_name(name.c_str()); }

void VideoEncoder::Init(std::shared_ptr<IEncoderConfig> config, AVFormatContext* output, const std::string& name) {
  config_ = config;
  LogPrint(LOG_INFO, __FILE__, __LINE__, "Init codec %s", name.c_str());
  const AVCodec* codec = FindEncoder(name);
  if (codec == nullptr) throw std::runtime_error("could not find encoder: " + name);
  if (stream_ == nullptr) {
    stream_ = avformat_new_stream(output, nullptr);
    if (stream_ == nullptr) throw std::runtime_error("could not allocate stream");
  }
  Rational fps = config->GetFramerate();
  stream_->time_base = AVRational{fps.Denominator(), fps.Numerator()};
  stream_->r_frame_rate = AVRational{fps.Numerator(), fps.Denominator()};
  stream_->avg_frame_rate = stream_->r_frame_rate;
  stream_->id = static_cast<int>(output->nb_streams) - 1;

  int width = 0;
  int height = 0;
  config->GetCropSize(width, height);
  // Encoders refuse a subsampled picture of odd size (libx264 fails to open on 720x405): such a
  // picture loses its last line or column, and every frame is cut the same way.
  const int fullWidth = width;
  const int fullHeight = height;
  FitSizeToChroma(TargetPixelFormat(), width, height);
  if (width < 1 || height < 1) {
    // Opening nothing and returning would leave the thread running on a null codec context.
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Encoder get wrong target size.");
    throw std::runtime_error("Encoder get wrong target size.");
  }
  if (width != fullWidth || height != fullHeight) {
    LogPrint(LOG_INFO, __FILE__, __LINE__, "VideoEncoder: %dx%d encoded as %dx%d (%s has subsampled chroma)",
             fullWidth, fullHeight, width, height,
             av_get_pix_fmt_name(static_cast<AVPixelFormat>(TargetPixelFormat())));
  }

  const int highestLevel = Lower(name).find("nvenc") != std::string::npos ? 3 : 0;
  for (int level = 0; level <= highestLevel; ++level) {
    std::map<std::string, std::string> options;
    codecContext_ = avcodec_alloc_context3(codec);
    if (codecContext_ == nullptr) throw std::runtime_error("could not allocate an encoding context");
    ConfigureCodec(codec, output, name, width, height, level, options);
    AVDictionary* dictionary = nullptr;
    for (const auto& [key, value] : options) av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
    int result = OpenCodec(codecContext_, codec, &dictionary);
    av_dict_free(&dictionary);
    if (result >= 0) {
      if (level > 0) {
        LogPrint(LOG_WARN, __FILE__, __LINE__,
                 "Encoder %s opened with NVENC compat level %d: GPU does not support all options.", name.c_str(),
                 level);
      }
      if (IsHardwareEncoder("")) HardwareOpened();
      result = avcodec_parameters_from_context(stream_->codecpar, codecContext_);
      if (result < 0) {
        AVCodecID id = codecContext_->codec_id;
        int w = codecContext_->width;
        int h = codecContext_->height;
        AVRational rate = codecContext_->framerate;
        ReleaseCodec();
        std::string text = AVErrorText(result);
        LogPrint(LOG_WARN, __FILE__, __LINE__,
                 "Copy codec parameters failed: %s[CodecID:%d, Size: (%d x %d), Framerate: (%d , %d)]", text.c_str(),
                 static_cast<int>(id), w, h, rate.num, rate.den);
        throw std::runtime_error("Copy codec parameters failed:" + text);
      }
      ApplyStreamColour();
      openWidth_ = width;
      openHeight_ = height;
      openLevel_ = level;
      openTimeBase_ = codecContext_->time_base;
      openGlobalHeader_ = (codecContext_->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0;
      LogPrint(LOG_INFO, __FILE__, __LINE__, "VideoEncoder Init Success, codec: %s", name.c_str());
      return;
    }
    std::string text = AVErrorText(result);
    if (highestLevel == 0) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Open encoder %s failed: %s", name.c_str(), text.c_str());
    } else {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "Open encoder %s failed (compat level %d): %s", name.c_str(), level,
               text.c_str());
    }
    ReleaseCodec();
    if (level == highestLevel) throw std::runtime_error("Open encoder failed:" + text);
  }
}

void VideoEncoder::Run() {
  bool ended = false;
  while (!StopOrExitRequested() && !ended) {
    std::shared_ptr<MediaFrame> frame = pipeline_.PopFrame();
    if (StopOrExitRequested()) break;
    try {
      ended = !Encode(frame);
    } catch (const std::runtime_error& e) {
      errorCode_ = 1;
      errorMessage_ = e.what();
      LogPrint(LOG_WARN, __FILE__, __LINE__, "VideoEncoder Encode Error: %s", e.what());
      break;
    }
  }
  DiscardDrain();
  if (ended && !StopOrExitRequested() && errorCode_ == 0) {
    // A filter that failed ended the stream early: the end is its failure, not the input's.
    const std::string failure = pipeline_.Failure();
    if (failure.empty()) {
      naturalFinished_ = true;
    } else {
      errorMessage_ = failure;
      errorCode_ = 1;
    }
  }
  Close();
}

bool VideoEncoder::Encode(std::shared_ptr<MediaFrame> frame) {
  if (StopOrExitRequested()) return false;
  AVFrame* picture = AcquireAVFrame(frame);
  if (frame && picture == nullptr) {
    errorCode_ = 1;
    errorMessage_ = "video frame missing AVFrame";
    LogPrint(LOG_ERR, __FILE__, __LINE__, "VideoEncoder: frame missing AVFrame, abort encode");
    return false;
  }
  if (picture != nullptr) {
    if (restarts_ && nextPts_ > contextStart_ &&
        VideoRestartPoints::OpensEncoder(firstFrame_.load() + nextPts_, openTimeBase_.den, openTimeBase_.num)) {
      try {
        Restart();
      } catch (...) {
        FreeTrackedAVFrame(&picture);
        throw;
      }
    }
    picture->pts = nextPts_++ - contextStart_;
  } else {
    flushBeganNs_ = clock_->NowNs();
  }
  return SendAndReceive(picture) == 1;
}

int VideoEncoder::SendAndReceive(AVFrame* picture) {
  if (picture == nullptr && IsUnfedSvtEncoder(codecContext_)) {
    // An end with no picture before it: nothing to write, and its end would never come.
    SettleUnfedSvtEncoder(codecContext_);
    return 0;
  }
  // Receives what the encoder has ready: 1 when it wants input, 0 at its end, else throws.
  auto receive = [this]() -> int {
    while (true) {
      AVPacket* packet = AllocTrackedAVPacket("Encode");
      if (packet == nullptr) throw std::runtime_error(AVErrorText(AVERROR(ENOMEM)));
      int result = avcodec_receive_packet(codecContext_, packet);
      if (result < 0) {
        FreeAVPacket(&packet);
        if (result == AVERROR(EAGAIN)) return 1;
        if (result == AVERROR_EOF) return 0;
        throw std::runtime_error(AVErrorText(result));
      }
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += contextStart_;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += contextStart_;
      PushPacket(packet);
    }
  };

  int sent = avcodec_send_frame(codecContext_, picture);
  while (sent == AVERROR(EAGAIN)) {
    try {
      receive();
    } catch (...) {
      FreeTrackedAVFrame(&picture);
      throw;
    }
    sent = avcodec_send_frame(codecContext_, picture);
  }
  FreeTrackedAVFrame(&picture);
  if (sent == AVERROR_EOF) return 0;
  if (sent < 0) throw std::runtime_error(AVErrorText(sent));
  return receive();
}

double VideoEncoder::PendingDrainMs() const {
  const double drain = drainMs_.load();
  const int64_t began = flushBeganNs_.load();
  if (began < 0) return drain;
  return std::max(0.0, drain - static_cast<double>(clock_->NowNs() - began) / 1e6);
}

void VideoEncoder::Restart() {
  drain_ = std::make_unique<Drain>();
  // The writer's thread copies the open encoder's parameters under the lock: the closed encoder is
  // taken out of its reach before the drain thread flushes and frees it.
  AVCodecContext* closed = codecContext_;
  {
    std::lock_guard<std::mutex> lock(codecMutex_);
    codecContext_ = nullptr;
  }
  drain_->thread = std::thread([drain = drain_.get(), context = closed, offset = contextStart_,
                                clock = clock_, lifetime = &lifetimeMutex_]() mutable {
    SetCurrentThreadName("VideoEncDrain");
    const int64_t began = clock->NowNs();
    int result = avcodec_send_frame(context, nullptr);
    while (result >= 0) {
      AVPacket* packet = AllocTrackedAVPacket("Encode");
      if (packet == nullptr) {
        result = AVERROR(ENOMEM);
        break;
      }
      result = avcodec_receive_packet(context, packet);
      if (result < 0) {
        FreeAVPacket(&packet);
        break;
      }
      if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset;
      drain->packets.push_back(packet);
    }
    if (result != AVERROR_EOF) drain->error = AVErrorText(result);
    {
      std::lock_guard<std::mutex> lock(*lifetime);
      FreeCodecContext(context);
    }
    drain->ms = static_cast<double>(clock->NowNs() - began) / 1e6;
  });
  ReopenCodec();
  if (codecContext_ == nullptr) throw std::runtime_error("could not open " + encoderName_ + " again");
  contextStart_ = nextPts_;
  // The closed encoder holds all its pictures until it has drained: the next one, opened beside
  // the drain, takes its first frame only then, lest two encoders' full pools live at once (an
  // HDR export's peak was 0.2 to 0.6 GiB above its run between the points).
  // The drain's own time, not the opening beside it: the final flush opens nothing (an HDR pass on
  // two busy cores took 4 to 8 s a restart, and 2.8 s at its end). The shortest of the run's: a
  // drain beside the opening and the frames still coming takes longer than the final flush, alone
  // (2 to 8.3 s, where the end took 2.3 s).
  const double ms = FinishDrain();
  drainMs_ = drainMs_ > 0 ? std::min(drainMs_.load(), ms) : ms;
}

double VideoEncoder::FinishDrain() {
  if (!drain_) return 0;
  drain_->thread.join();
  std::unique_ptr<Drain> drain = std::move(drain_);
  // The closed encoder freed its pictures, look-ahead and threads' blocks into the arenas, whose
  // pages stay resident; the next frame-sized buffers were cut from that room instead of mapped
  // apart, and a 1080p H.265 export grew by 60-90 MiB over its first restarts. Given back here.
  malloc_trim(0);
  if (!drain->error.empty()) {
    for (AVPacket*& packet : drain->packets) FreeAVPacket(&packet);
    throw std::runtime_error("draining the encoder at a restart failed: " + drain->error);
  }
  for (AVPacket* packet : drain->packets) PushPacket(packet);
  return drain->ms;
}

void VideoEncoder::DiscardDrain() {
  if (drain_) {
    drain_->thread.join();
    for (AVPacket*& packet : drain_->packets) FreeAVPacket(&packet);
    drain_.reset();
  }
}

void VideoEncoder::ReopenCodec() {
  const AVCodec* codec = FindEncoder(encoderName_);
  if (codec == nullptr) return;
  // The writer copies the parameters of an open encoder only.
  std::lock_guard<std::mutex> lock(codecMutex_);
  codecContext_ = avcodec_alloc_context3(codec);
  if (codecContext_ == nullptr) return;
  std::map<std::string, std::string> options;
  ConfigureCodec(codec, nullptr, encoderName_, openWidth_, openHeight_, openLevel_, options, &openTimeBase_);
  if (openGlobalHeader_) codecContext_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* dictionary = nullptr;
  for (const auto& [key, value] : options) av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
  std::unique_lock<std::mutex> lifetime(lifetimeMutex_);
  const int result = OpenCodec(codecContext_, codec, &dictionary);
  av_dict_free(&dictionary);
  if (result < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Open encoder %s again failed: %s", encoderName_.c_str(),
             AVErrorText(result).c_str());
    FreeCodecContext(codecContext_);
    return;
  }
  lifetime.unlock();
  if (IsHardwareEncoder("")) HardwareOpened();
}

void VideoEncoder::Close() {
  ReleaseCodec();
  if (!StopOrExitRequested()) packetQueue_.Push(nullptr, true);
  pipeline_.Stop();
}

AVFrame* VideoEncoder::AcquireAVFrame(std::shared_ptr<MediaFrame> frame) {
  std::shared_ptr<FFmpegVideoFrame> video = FFmpegVideoFrame::FromMediaFrame(frame);
  if (!video || !video->HasAVFrame()) return nullptr;
  AVFrame* picture = AllocTrackedAVFrame("VideoEncoder Memmap");
  if (picture == nullptr) return nullptr;
  av_frame_unref(picture);
  if (av_frame_ref(picture, video->GetAVFrame()) < 0) {
    FreeTrackedAVFrame(&picture);
    return nullptr;
  }
  if (codecContext_ != nullptr && picture->width > 0 && picture->height > 0) {
    if (picture->width < codecContext_->width || picture->height < codecContext_->height) {
      // The encoder would read past the frame's planes.
      const std::string text = "video frame " + std::to_string(picture->width) + "x" +
                               std::to_string(picture->height) + " is smaller than the encoder's " +
                               std::to_string(codecContext_->width) + "x" + std::to_string(codecContext_->height);
      FreeTrackedAVFrame(&picture);
      throw std::runtime_error(text);
    }
    // A frame one line or column larger than the encoder's picture (odd size, subsampled chroma)
    // is cut to it: the planes stay, the encoder reads only the picture's part of them.
    picture->width = codecContext_->width;
    picture->height = codecContext_->height;
  }
  if (codecContext_ != nullptr) {
    // Encoders that describe each picture (ProRes) take its colours from the frame: it says what
    // the stream says, limited range as the read-back writes it.
    picture->color_primaries = codecContext_->color_primaries;
    picture->color_trc = codecContext_->color_trc;
    picture->colorspace = codecContext_->colorspace;
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
    if (layout != nullptr && (layout->flags & AV_PIX_FMT_FLAG_RGB) == 0) picture->color_range = AVCOL_RANGE_MPEG;
  }
  return picture;
}

void VideoEncoder::ReleaseCodec() {
  AVCodecContext* context = nullptr;
  {
    // The writer's thread may be copying the parameters of the encoder this thread closes; it
    // is not kept waiting on a close that takes long or never ends.
    std::lock_guard<std::mutex> lock(codecMutex_);
    std::swap(context, codecContext_);
  }
  if (context == nullptr) return;
  VideoCloseHold().WaitWhileHeld();
  SettleUnfedSvtEncoder(context);
  FreeCodecContext(context);
}
