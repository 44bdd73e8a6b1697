#pragma once
// MediaDecoder: the decode pipeline's owner. Each request is split into one task per time
// range; the "MediaDecoder" thread runs the tasks one after another: it prepares a demuxer,
// a decoder thread and a processor for the task (reusing the previous task's when it can),
// seeks to the task's start and pumps decoded frames into the processor, which delivers them
// into the request's queue under the request key. The decoder itself only puts two things into
// that queue: an empty frame when no frame at the start can be found, and the end marker that
// ends every request.
//
// A newer request (DecodeOptions::newRequest) drops the queued middle ranges of older ones;
// their last range stays, so each request still ends with its end marker. A paused consumer
// (DecoderStateQuery::IsRunning false) holds back the next range of a request.
//
// Threads: Start, Stop, IsIdle, IsCurrentTask, SetStateQuery and the destructor are called by
// consumer threads; Run, PrepareTask and everything it calls run on the worker. tasks_ (and
// the requests' queue order) is guarded by the SecureThread mutex; HasWork and CanContinue
// run with it held. The pipeline members (demuxer_, decoder_, processor_, sink_) and the
// per-task state belong to the worker while it runs, to the owner in Stop's callback and the
// destructor, once the worker has ended.
// Shutdown: the destructor exits the worker (disabling the current output first, so a worker
// waiting on a full consumer queue returns), stops it, then deletes demuxer, processor and
// decoder, and hands the GL device back.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "Base/ValueKey.h"
#include "Decoder/IDecoder.h"
#include "SecureThread/SecureThread.h"

class AVDecoder;
class AVDemuxer;
class MediaProcessor;
class FFmpegDecoderSettings;
class FFmpegResource;
class GLDevice;
class MediaFrame;

class MediaDecoder : public IDecoder, public SecureThread {
 public:
  struct Task {
    bool resetMarker = false;  // drops the current task and everything queued before it
    bool first = true;         // first range of its request
    bool newRequest = true;    // first range of a request that preempts older ones
    unsigned long long key = 0;
    std::shared_ptr<FFmpegResource> resource;
    std::shared_ptr<FileHandle> sourceHandle;  // the caller's handle
    std::shared_ptr<FileHandle> workHandle;    // the handle the pipeline reads
    std::string resourceId;
    std::shared_ptr<FFmpegDecoderSettings> settings;  // one copy per request
    ValueKey startTime{0};   // ms, lower end of the range
    ValueKey duration{0};    // ms, absolute
    ValueKey resourceDuration{0};
    std::shared_ptr<SourceFrameQueue> output;
    bool exactStart = false;
    bool last = true;  // last range of its request
    bool reverse = false;
    bool deinterlace = false;
    bool softwareRetry = false;  // requeued after hardware decoding failed
    int seekRetries = 0;         // re-seeks further back, 0 to 12
    int64_t startPts = 0;        // startTime in the stream's ticks
    bool noFrameDelivered = false;
    bool refused = false;  // a request that must not be decoded: it only ends

    ValueKey EndTime() const { return startTime + duration; }
    bool NeedDeinterlace() const;
  };

  MediaDecoder();
  ~MediaDecoder() override;

  bool SetResource(std::shared_ptr<Resource> resource) override;
  void SetStateQuery(DecoderStateQuery& query) override;
  bool IsIdle() override;
  bool IsCurrentTask(unsigned long long key) override;
  bool Start(unsigned long long key, std::shared_ptr<Resource> resource, std::shared_ptr<FileHandle> handle,
             std::shared_ptr<DecoderSettings> settings, std::shared_ptr<SourceFrameQueue> output,
             DecodeRanges* ranges, DecodeOptions options) override;
  void Stop() override;

 protected:
  void Run() override;
  bool HasWork() override;
  // Takes the next task into currentTask_; always true.
  bool CanContinue() override;

  // Makes demuxer, decoder and processor ready for currentTask_. Worker only.
  virtual bool PrepareTask();
  // Positions demuxer and decoder at the task's start and starts the processor.
  virtual bool SeekAndStart();

  // Worker only: the task being decoded and its state.
  std::shared_ptr<Task> currentTask_;
  int frameCount_ = 0;

 private:
  bool HasPendingRequest();
  bool DeliveredEnough() const;
  void ResetTaskState();
  void CloseAll();
  void StopDecoder(bool close);
  void EndRequest(const std::shared_ptr<Task>& task);
  std::shared_ptr<MediaFrame> FetchFrame(int& result);
  int AcceptFrame(std::shared_ptr<MediaFrame>& frame);
  int SendToProcessor(std::shared_ptr<MediaFrame> frame);
  void PumpFrames();
  std::shared_ptr<MediaFrame> MakeEmptyFrame();

  void SelectHandle(bool& needNew);
  bool OpenDemuxer();
  bool OpenDecoder();
  bool OpenProcessor();
  bool RestartDemuxerAt(ValueKey time);
  int64_t TimeToPts(ValueKey time) const;
  // Where the current task's seek aims: its start, less a step for each retry; never before 0.
  int64_t SeekPts() const;
  ValueKey PtsToTime(int64_t pts) const;
  static bool SettingsDiffer(const Task& task, const Task& previous);
  void FallBackToSoftware(bool requeue);
  bool RetryEarlier();

  // Copied by SetStateQuery before requests arrive.
  DecoderStateQuery stateQuery_;
  std::shared_ptr<FFmpegDecoderSettings> settings_;  // from the configuration, at every Start

  // Guarded by the SecureThread mutex.
  std::deque<std::shared_ptr<Task>> tasks_;  // oldest first
  std::shared_ptr<Task> previousTask_;

  // Worker only (see the class comment).
  std::unique_ptr<AVDemuxer> demuxer_;
  std::unique_ptr<AVDecoder> decoder_;
  std::unique_ptr<MediaProcessor> processor_;
  GLDevice* glDevice_ = nullptr;  // lent by the GL registry; given back in the destructor
  bool seeked_ = true;

  // Per-task state, reset before each task.
  int result_ = 0;
  bool hwFailed_ = false;
  bool retrying_ = false;
  std::shared_ptr<MediaFrame> heldFrame_;
  bool delivered_ = false;  // a frame of this task was sent on
};
