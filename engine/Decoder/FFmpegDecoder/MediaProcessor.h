#pragma once
// MediaProcessor: what the media decoder sees of a request's processing chain. It sits between
// the decoder thread and the request's output queue and is reused from request to request
// (every Start rebuilds the chain).
//
// Threads: Start and Stop are called by the media decoder while the decoder thread does not
// push; Push is called on the decoder thread and may block while the first stage's input is
// full (back-pressure).

#include <cstdint>
#include <memory>

class AVDecoder;
class FFmpegDecoderSettings;
class FileHandle;
class MediaFrame;
class SourceFrameQueue;

class MediaProcessor {
 public:
  virtual ~MediaProcessor() = default;

  // key: the request's key in the output queue. decoder: the request's decoder, not owned; it
  // must outlive the run. emitWhileCollecting is only used by the video chain.
  virtual bool Start(uint64_t key, std::shared_ptr<FFmpegDecoderSettings> settings,
                     std::shared_ptr<FileHandle> fileHandle, int64_t startPts, int64_t endPts, int64_t durationPts,
                     AVDecoder* decoder, std::shared_ptr<SourceFrameQueue> queue, bool emitWhileCollecting) = 0;
  // keepOutput false: frames still in flight are dropped instead of reaching the queue.
  virtual void Stop(bool keepOutput) = 0;
  // A result code of AVProcessor (0, -1, -3, -4, -5). Null is the end of the stream.
  virtual int Push(std::shared_ptr<MediaFrame> frame) = 0;

  // A request restarted in software resumes after what its reader already has: the time (ms) of
  // the last frame queued, negative when none; SkipThrough, called before Start, makes the
  // started run drop frames up to it.
  virtual double LastQueuedTime() const { return -1.0; }
  virtual void SkipThrough(double /*timeMs*/) {}
};
