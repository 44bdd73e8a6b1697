#pragma once
// AVDecoder: the base of the decoder threads. Its "AVDecoder" thread pulls compressed packets
// from an AVDemuxer, feeds an FFmpeg codec context, wraps each decoded AVFrame into a media
// frame and pushes it into a small output queue; a second thread, "MemeryMap", lets the video
// kinds map decoded frames for rendering (mapToTex) beside the codec; the last 16 frames taken
// from the output (fewer of large frames) are kept in a cache that serves short backward steps
// without decoding again.
//
// Result codes of the decoder operations (kDecode*): 0 success, -1 more input needed, -3 end
// of stream, -4 hardware decoding failed (the task is requeued for software), -5 any other
// failure.
//
// Threads: one owner (the media decoder's thread) calls Init, Start, Stop, Abort, CanServe,
// PopFrame, LastResult, HasCachedFrames and owns the cache. The "AVDecoder" thread runs Run and
// the codec operations (Open, Close, Flush, sendPacket, receiveDecodedFrame, FixPts); Init and
// Stop run them on the owner while the thread is parked or ended. The "MemeryMap" thread runs
// mapToTex. Frames move between the three only through SecureQueues.
// Shutdown order: Abort (parks both threads: their queues are disabled), Stop, destroy. Every
// subclass destructor calls Shutdown first, because both threads call virtual operations.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "Decoder/FFmpegDecoder/FrameCache.h"
#include "SecureThread/SecureQueue.h"
#include "SecureThread/SecureThread.h"

class AVDemuxer;
class ColorParameter;
class FFmpegDecoderSettings;
class FileHandle;
class MediaFrame;
struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

enum DecodeResult : int {
  kDecodeSuccess = 0,
  kDecodeNeedMoreInput = -1,
  kDecodeEndOfStream = -3,
  kDecodeHardwareFailed = -4,
  kDecodeFailed = -5,
};

class AVDecoder : public SecureThread {
 public:
  static constexpr int kOutputCapacity = 2;
  static constexpr int kCacheCapacity = 16;
  static constexpr int kMapInputCapacity = 10;
  static constexpr int kMapOutputCapacity = 100;
  static constexpr int kSendRetries = 10;
  static constexpr int kDefaultVideoThreads = 6;

  // The cache's depth for frames of width x height: kCacheCapacity, fewer above a budget of
  // picture bytes (audio, with no size, keeps kCacheCapacity).
  static int CacheCapacityFor(int width, int height);
  // The codec threads for asked threads on frames of width x height: fewer (two at least) above a
  // budget of picture bytes, each frame thread holding a picture of its own.
  static int VideoThreadsFor(int width, int height, int asked);
  int CacheCapacity() const { return cache.Capacity(); }

  // The mapping thread: frames in, mapToTex of the owner on each, frames out in the same order.
  // A null frame (the end mark) passes through and finishes the output.
  class MemeryMap : public SecureThread {
   public:
    explicit MemeryMap(AVDecoder* owner);
    ~MemeryMap() override;

    // Enables both queues and starts the thread (waits for it to be idle first).
    void Start();
    // Disables both queues, ends the thread and waits for it.
    void Stop();
    void Disable();
    // Waits while the input is full; false when refused (disabled, or after the end mark).
    bool Push(std::shared_ptr<MediaFrame> frame);

    SecureQueue<MediaFrame>& Input() { return input_; }
    SecureQueue<MediaFrame>& Output() { return output_; }

   protected:
    void Run() override;
    bool HasWork() override;

   private:
    AVDecoder* owner_;  // owns this object
    SecureQueue<MediaFrame> input_{kMapInputCapacity};
    SecureQueue<MediaFrame> output_{kMapOutputCapacity};
  };

  AVDecoder();
  ~AVDecoder() override;

  // Keeps the three references (the demuxer is borrowed: the caller keeps it alive while this
  // decoder runs) and opens the codec. threads: 1 unless the handle is a moving video, for
  // which a count below 1 means 6. True when the codec opened.
  bool Init(std::shared_ptr<FFmpegDecoderSettings> settings, std::shared_ptr<FileHandle> handle,
            AVDemuxer* demuxer, int threads);
  // Starts (or restarts) decoding the pts range: waits for the thread to be idle, enables the
  // queues and the cache, clears the last result.
  void Start(int64_t startPts, int64_t endPts);
  // Ends both threads, flushes the codec and, with close, releases it. The handle is dropped.
  // The demuxer must have been stopped or aborted, or still be feeding, so that a thread
  // waiting for a packet returns.
  void Stop(bool close);
  // Stops the demuxer and disables every queue and the cache: both threads stop producing and
  // park. Nothing is joined.
  void Abort();

  // Whether the frame at pts can be served without a seek: from the cache, or from the output
  // queue when it already spans pts. ahead: the target lies at or after the cached frames or
  // the next queued frame, so decoding on reaches it.
  bool CanServe(int64_t pts, bool& ahead);
  // The next frame: replayed from the cache after a successful CanServe, else taken from the
  // output (waiting). Null at the end of the run or when the output is disabled.
  std::shared_ptr<MediaFrame> PopFrame();
  int LastResult() const { return lastResult.load(); }
  bool HasCachedFrames() const { return !cache.IsEmpty(); }
  bool IsHwDecoding() const { return hwDecoding; }

  // Called on the MemeryMap thread for every frame; may change the frame's picture.
  virtual bool mapToTex(std::shared_ptr<MediaFrame>& frame);
  // The stream's colour parameters for the video kinds; null here.
  virtual ColorParameter* ColorParams();

  int ThreadCount() const { return threads; }
  AVCodecContext* CodecContext() const { return codecContext; }

 protected:
  void Run() override;
  // Output not finished. Parking after the end mark flushes the codec (on the own thread only).
  bool HasWork() override;

  virtual bool Open();
  virtual void Close();
  virtual void Flush();
  // A null packet starts draining. 0, -3 at the end, -1 (retry) or -5 (still images) on errors.
  virtual int sendPacket(AVPacket* packet);
  // 0 with a frame in out, -1, -3 or -5.
  virtual int receiveDecodedFrame(std::shared_ptr<MediaFrame>& out);
  // A codec context for the handle's stream, opened; null on failure (logged).
  virtual AVCodecContext* createAVCodecCtx();
  // Fills a missing pts from the frame's best-effort time stamp.
  virtual void FixPts(int64_t* pts);
  virtual bool PushToMap(std::shared_ptr<MediaFrame> frame);
  // Without wait: false at once when at most one frame waits to be mapped and none is mapped.
  // With wait: blocks until a mapped frame, the end mark or a disable. True when out holds a
  // frame.
  virtual bool PopMapped(std::shared_ptr<MediaFrame>& out, bool wait);

  // Ends both threads; every subclass destructor calls it first. Idempotent.
  void Shutdown();
  // Frees the frame being received.
  void FreeReceiveFrame();

  // Fixed between Init and Stop; read by both threads.
  std::shared_ptr<FFmpegDecoderSettings> settings;
  std::shared_ptr<FileHandle> handle;
  AVDemuxer* demuxer = nullptr;  // not owned
  int threads = 1;

  // Written under the thread lock by Start; read by the decoder thread.
  int64_t startPts = 0;
  int64_t endPts = -1;

  // Decoder thread only (or the owner while the thread is parked).
  AVCodecContext* codecContext = nullptr;
  AVBufferRef* hwDeviceContext = nullptr;  // one reference owned
  AVFrame* frame = nullptr;                // tracked allocation
  bool hwDecoding = false;
  int64_t savedBestEffort;

  // Written under the thread lock, read by the owner without it.
  std::atomic<int> lastResult{0};

  SecureQueue<MediaFrame> output{kOutputCapacity};
  FrameCache cache{kCacheCapacity};  // owner only
  MemeryMap memeryMap{this};

  std::atomic<std::thread::id> runThreadId{};

 private:
  bool flushedAtPark_ = false;  // decoder thread, under the thread lock
};
