#pragma once
// FrameSink: the output link of one processing stage: either the request's output queue
// (with the request key) or the next stage's input, or nothing (frames are then dropped).
//
// Threads: every operation holds mutex_; Deliver holds it for the whole hand-over (also while
// the next stage's input waits for room), so clearing the link takes effect between two
// deliveries. NextProcessor is read without the lock, so an abort never waits for a delivery.
// Lock order: mutex_ may be held while a downstream stage's input queue mutex is taken.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class AVProcessor;
class MediaFrame;
class SourceFrameQueue;

class FrameSink {
 public:
  FrameSink() = default;
  // Copies the link, not the mutex.
  FrameSink(const FrameSink& other);
  FrameSink& operator=(const FrameSink& other);

  void SetQueue(uint64_t key, std::shared_ptr<SourceFrameQueue> queue);
  void SetProcessor(AVProcessor* processor);
  void Clear();
  bool HasQueue() const;
  AVProcessor* NextProcessor() const { return next_.load(); }

  // To the queue: tags the texture "SourceFrameQ", marks a decoded frame processed and pushes
  // it under the key (0, or -5 when refused). To the next stage: its Push result. With neither
  // the frame is dropped: -5.
  int Deliver(std::shared_ptr<MediaFrame> frame);

  // Time (ms) of the last frame pushed to the queue, or a negative value. Clear keeps it, so a
  // restarted request can tell what its reader already has.
  double LastQueuedTime() const;
  // From the next SetQueue on, frames at or before this time are taken and dropped instead of
  // queued again. Armed before the restart, so that no frame is delivered before it holds.
  void SkipThrough(double timeMs);

 private:
  // Guards the fields below (next_ is also read without it).
  mutable std::mutex mutex_;
  uint64_t key_ = 0;
  std::shared_ptr<SourceFrameQueue> queue_;
  std::atomic<AVProcessor*> next_{nullptr};  // not owned
  double lastQueuedTime_ = -1.0;
  double skipThrough_ = -1.0;
  double armedSkip_ = -1.0;  // becomes skipThrough_ at the next SetQueue
};
