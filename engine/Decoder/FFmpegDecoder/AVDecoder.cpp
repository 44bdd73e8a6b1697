#include "Decoder/FFmpegDecoder/AVDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

#include <algorithm>

#include "Base/LogSink.h"
#include "Decoder/FFmpegDecoder/ContainerQueries.h"
#include "Decoder/FFmpegDecoder/Demuxer/AVDemuxer.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderSettings.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegAudioFrame.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Decoder/FileHandle.h"
#include "Decoder/Stream.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"

namespace {

constexpr const char* kThreadName = "AVDecoder";
constexpr const char* kMapThreadName = "MemeryMap";
constexpr const char* kAudioFrameTag = "AVDecoder::receiveDecodedFrame audio";
constexpr const char* kVideoFrameTag = "AVDecoder::receiveDecodedFrame video";

}  // namespace

// ---- MemeryMap -------------------------------------------------------------------------------

AVDecoder::MemeryMap::MemeryMap(AVDecoder* owner) : owner_(owner) {}

AVDecoder::MemeryMap::~MemeryMap() {
  Disable();
  Exit(true);
}

void AVDecoder::MemeryMap::Start() {
  WaitUntilIdle();
  SecureThread::Start(kMapThreadName, [this] {
    input_.Enabled(true);
    output_.Enabled(true);
  });
}

void AVDecoder::MemeryMap::Stop() {
  Disable();
  SecureThread::Stop(true);
}

void AVDecoder::MemeryMap::Disable() {
  input_.Enabled(false);
  output_.Enabled(false);
}

bool AVDecoder::MemeryMap::Push(std::shared_ptr<MediaFrame> frame) {
  VideoFrame::SetTextureTag(frame, kMapThreadName);
  return input_.Push(std::move(frame));
}

bool AVDecoder::MemeryMap::HasWork() { return !output_.IsPushFinished(); }

void AVDecoder::MemeryMap::Run() {
  while (!IsStopRequested() && WaitForWork()) {
    std::shared_ptr<MediaFrame> frame = input_.Pop();
    if (!frame) {
      output_.Push(nullptr);
      continue;
    }
    owner_->mapToTex(frame);
    VideoFrame::SetTextureTag(frame, kMapThreadName);
    output_.Push(std::move(frame));
  }
}

// ---- AVDecoder -------------------------------------------------------------------------------

AVDecoder::AVDecoder() : savedBestEffort(AV_NOPTS_VALUE) {}

AVDecoder::~AVDecoder() {
  Shutdown();
  cache.SetEnabled(false);
  Close();
}

void AVDecoder::Shutdown() {
  // A thread blocked on a full queue wakes only when the queue is disabled.
  output.Enabled(false);
  memeryMap.Disable();
  memeryMap.Exit(true);
  Exit(true);
}

bool AVDecoder::Init(std::shared_ptr<FFmpegDecoderSettings> newSettings, std::shared_ptr<FileHandle> newHandle,
                     AVDemuxer* newDemuxer, int threadCount) {
  settings = std::move(newSettings);
  handle = std::move(newHandle);
  demuxer = newDemuxer;
  threads = 1;
  const bool budget = settings && settings->memoryBudget;
  if (handle && handle->IsVideo()) {
    threads = threadCount < 1 ? kDefaultVideoThreads : threadCount;
    std::shared_ptr<VideoStream> video = handle->GetVideoStream();
    if (budget && video) threads = VideoThreadsFor(video->CodecWidth(), video->CodecHeight(), threads);
  }
  bool opened = Open();
  if (opened) {
    // From the stream: a decoder of the platform's own has no codec context.
    std::shared_ptr<VideoStream> video = handle ? handle->GetVideoStream() : nullptr;
    cache.SetCapacity(budget && video ? CacheCapacityFor(video->CodecWidth(), video->CodecHeight()) : kCacheCapacity);
    Flush();
  }
  return opened;
}

void AVDecoder::Start(int64_t newStartPts, int64_t newEndPts) {
  WaitUntilIdle();
  // With the decoder idle nothing in the mapping queues belongs to the new run. A run that
  // never used them (audio) leaves the mapping thread waiting for input: disabling releases it,
  // so that its own wait for idleness returns.
  memeryMap.Disable();
  memeryMap.Start();
  SecureThread::Start(kThreadName, [&] {
    lastResult.store(kDecodeSuccess);
    flushedAtPark_ = false;
    output.Enabled(true);
    cache.SetEnabled(true);
    startPts = newStartPts;
    endPts = newEndPts;
  });
}

void AVDecoder::Stop(bool close) {
  memeryMap.Stop();
  output.Enabled(false);
  cache.SetEnabled(false);
  SecureThread::Stop(true);
  Flush();
  if (close) Close();
  handle.reset();
}

void AVDecoder::Abort() {
  if (demuxer) demuxer->Stop();
  memeryMap.Disable();
  output.Enabled(false);
  cache.SetEnabled(false);
}

bool AVDecoder::CanServe(int64_t pts, bool& ahead) {
  ahead = false;
  if (cache.Seek(pts)) {
    ahead = true;
    return true;
  }
  // Beyond the last cached frame the cursor rests on it: the next PopFrame gives the closest
  // frame before the target.
  if (!cache.IsEmpty() && pts >= cache.FirstPts()) ahead = true;
  if (output.Empty()) return false;
  if (!ahead) {
    // Only this thread pops the output, so the queue cannot have emptied since the test.
    std::shared_ptr<MediaFrame> front = output.Get();
    ahead = front && front->GetPts() <= pts;
  }
  return output.IsPtsWithin(pts);
}

std::shared_ptr<MediaFrame> AVDecoder::PopFrame() {
  if (std::shared_ptr<MediaFrame> cached = cache.Next()) return cached;
  std::shared_ptr<MediaFrame> popped = output.Pop();
  cache.Push(popped);
  return popped;
}

bool AVDecoder::mapToTex(std::shared_ptr<MediaFrame>&) { return true; }

ColorParameter* AVDecoder::ColorParams() { return nullptr; }

bool AVDecoder::HasWork() {
  if (!output.IsPushFinished()) return true;
  if (runThreadId.load() == std::this_thread::get_id() && !flushedAtPark_) {
    flushedAtPark_ = true;
    Flush();
  }
  return false;
}

void AVDecoder::Run() {
  runThreadId.store(std::this_thread::get_id());
  AVPacket* pending = nullptr;
  int retries = 0;
  while (!IsStopRequested() && WaitForWork()) {
    std::shared_ptr<MediaFrame> decoded;
    int result = receiveDecodedFrame(decoded);
    VideoFrame::SetTextureTag(decoded, kThreadName);
    if (result == kDecodeNeedMoreInput && !output.IsPushFinished()) {
      if (!pending) {
        pending = demuxer ? demuxer->PopPacket() : nullptr;
        retries = 0;
      }
      int sent = sendPacket(pending);
      if (sent == kDecodeNeedMoreInput && pending && retries < kSendRetries) {
        ++retries;
      } else {
        FreeTrackedAVPacket(&pending);
        retries = 0;
      }
    } else if (result < 0 || output.IsPushFinished()) {
      Lock();
      lastResult.store(result);
      UnlockAndNotify();
      output.Push(nullptr);
    } else if (decoded) {
      if (auto video = FFmpegVideoFrame::FromMediaFrame(decoded); video && handle) {
        video->SetVideoStream(handle->GetVideoStream());
      }
      output.Push(std::move(decoded));
    }
  }
  FreeTrackedAVPacket(&pending);
  runThreadId.store(std::thread::id());
}

namespace {

// A cached frame keeps its decoded picture and, once the renderer has uploaded it in place, its
// RGBA texture as well: some 45 MB a frame at 3840x2160, where sixteen of them were 350 MiB of
// a 4K interpolation export's peak. Above a budget of picture bytes the cache is shorter; frames
// up to 1080p keep all sixteen.
constexpr int64_t kCacheBudgetBytes = 64LL << 20;
constexpr int kFewestCachedFrames = 4;

// Each frame thread of the codec decodes into a picture of its own, with its per-frame tables:
// some 24 MB a thread at 3840x2160, measured (six threads held 97 MB more than two). Frames up to
// 1440p keep six; a 4K export is held up by its effects long before two threads' decoding shows.
constexpr int64_t kThreadBudgetBytes = 64LL << 20;
constexpr int kFewestVideoThreads = 2;

}  // namespace

int AVDecoder::CacheCapacityFor(int width, int height) {
  const int64_t pictureBytes = static_cast<int64_t>(width) * height * 3 / 2;
  if (pictureBytes <= 0) return kCacheCapacity;
  return static_cast<int>(std::clamp<int64_t>(kCacheBudgetBytes / pictureBytes, kFewestCachedFrames, kCacheCapacity));
}

int AVDecoder::VideoThreadsFor(int width, int height, int asked) {
  const int64_t threadBytes = static_cast<int64_t>(width) * height * 3;  // two pictures' bytes
  if (threadBytes <= 0 || asked <= kFewestVideoThreads) return asked;
  return static_cast<int>(std::clamp<int64_t>(kThreadBudgetBytes / threadBytes, kFewestVideoThreads, asked));
}

bool AVDecoder::Open() {
  hwDecoding = false;
  codecContext = createAVCodecCtx();
  return codecContext != nullptr;
}

void AVDecoder::Close() {
  av_buffer_unref(&hwDeviceContext);
  avcodec_free_context(&codecContext);
  FreeReceiveFrame();
}

void AVDecoder::Flush() {
  FreeReceiveFrame();
  if (codecContext) avcodec_flush_buffers(codecContext);
}

void AVDecoder::FreeReceiveFrame() { FreeTrackedAVFrame(&frame); }

int AVDecoder::sendPacket(AVPacket* packet) {
  if (!codecContext) return kDecodeFailed;
  int result = avcodec_send_packet(codecContext, packet);
  if (result >= 0) return kDecodeSuccess;
  if (result == AVERROR_EOF) return kDecodeEndOfStream;
  char error[64];
  LogPrint(LOG_WARN, __FILE__, __LINE__, "Send packet faild: %s: ", AVErrorString(error, sizeof(error), result));
  return handle && handle->IsImage() ? kDecodeFailed : kDecodeNeedMoreInput;
}

int AVDecoder::receiveDecodedFrame(std::shared_ptr<MediaFrame>& out) {
  if (!codecContext) return kDecodeFailed;
  bool audio = handle && handle->IsAudio();
  ReuseTrackedAVFrame(&frame, audio ? kAudioFrameTag : kVideoFrameTag);
  if (!frame) return kDecodeFailed;
  int result = avcodec_receive_frame(codecContext, frame);
  if (result == AVERROR(EAGAIN)) return kDecodeNeedMoreInput;
  if (result == AVERROR_EOF) return kDecodeEndOfStream;
  if (result < 0) {
    char error[64];
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Decode faild: %s: ", AVErrorString(error, sizeof(error), result));
    return kDecodeFailed;
  }
  if (handle && handle->IsImage()) {
    frame->pts = 0;
  } else {
    savedBestEffort = frame->best_effort_timestamp;
    FixPts(&frame->pts);
    savedBestEffort = AV_NOPTS_VALUE;
  }
  int64_t pts = frame->pts;
  // The wrapper owns the AVFrame from here on.
  AVFrame* taken = frame;
  frame = nullptr;
  out = audio ? FFmpegAudioFrame::Create(taken) : FFmpegVideoFrame::Create(taken);
  if (handle && handle->GetStream()) out->SetPts(handle->GetStream()->TimeBase(), pts);
  return kDecodeSuccess;
}

AVCodecContext* AVDecoder::createAVCodecCtx() {
  AVCodecParameters* parameters = GetCodecParameters(handle);
  if (!parameters) return nullptr;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Codec context open faild for codec: %s", codec->name);
    return nullptr;
  }
  LogPrint(LOG_DEBUG, __FILE__, __LINE__, "Use FFmpeg software decoder");
  if (threads > 1 && parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
    context->thread_count = threads;
    if (codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) context->thread_type |= FF_THREAD_SLICE;
    std::shared_ptr<VideoStream> video = handle->GetVideoStream();
    if ((codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) && !(video && video->IsStatic())) {
      context->thread_type |= FF_THREAD_FRAME;
    }
  }
  char error[64];
  int result = avcodec_parameters_to_context(context, parameters);
  if (result < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Copy codec parameters failed: %s",
             AVErrorString(error, sizeof(error), result));
    avcodec_free_context(&context);
    return nullptr;
  }
  if (avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

void AVDecoder::FixPts(int64_t* pts) {
  if (pts && *pts == AV_NOPTS_VALUE && savedBestEffort != AV_NOPTS_VALUE) *pts = savedBestEffort;
}

bool AVDecoder::PushToMap(std::shared_ptr<MediaFrame> frame) { return memeryMap.Push(std::move(frame)); }

bool AVDecoder::PopMapped(std::shared_ptr<MediaFrame>& out, bool wait) {
  if (!wait && memeryMap.Input().Size() <= 1 && memeryMap.Output().Empty()) return false;
  out = memeryMap.Output().Pop();
  return out != nullptr;
}
