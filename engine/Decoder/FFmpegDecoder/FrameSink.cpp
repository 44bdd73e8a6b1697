/*
 * Hands each frame to the target the link currently holds, where setting one target drops the
 * other. A restart that must not repeat frames reads LastQueuedTime, passes a time to SkipThrough
 * and then calls SetQueue, in that order, because SetQueue resets the recorded time and uses up
 * the armed one.
 */
#include "Decoder/FFmpegDecoder/FrameSink.h"

#include "Decoder/FFmpegDecoder/AVProcessor.h"
#include "Decoder/FFmpegDecoder/Frame/FFmpegVideoFrame.h"
#include "Decoder/SourceFrameQueue.h"

FrameSink::FrameSink(const FrameSink& other) {
  std::lock_guard<std::mutex> lock(other.mutex_);
  key_ = other.key_;
  queue_ = other.queue_;
  next_.store(other.next_.load());
  lastQueuedTime_ = other.lastQueuedTime_;
  skipThrough_ = other.skipThrough_;
  armedSkip_ = other.armedSkip_;
}

FrameSink& FrameSink::operator=(const FrameSink& other) {
  if (this == &other) return *this;
  // Takes both mutexes without deadlock when two threads assign a = b and b = a. The self test
  // comes first because one mutex cannot be locked twice.
  std::scoped_lock lock(mutex_, other.mutex_);
  key_ = other.key_;
  queue_ = other.queue_;
  next_.store(other.next_.load());
  lastQueuedTime_ = other.lastQueuedTime_;
  skipThrough_ = other.skipThrough_;
  armedSkip_ = other.armedSkip_;
  return *this;
}

void FrameSink::SetQueue(uint64_t key, std::shared_ptr<SourceFrameQueue> queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  key_ = key;
  queue_ = std::move(queue);
  next_.store(nullptr);
  lastQueuedTime_ = -1.0;
  // An armed time serves one SetQueue: the following one finds -1.0 and skips nothing.
  skipThrough_ = armedSkip_;
  armedSkip_ = -1.0;
}

void FrameSink::SetProcessor(AVProcessor* processor) {
  std::lock_guard<std::mutex> lock(mutex_);
  key_ = 0;
  queue_.reset();
  next_.store(processor);
}

void FrameSink::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  key_ = 0;
  queue_.reset();
  next_.store(nullptr);
}

bool FrameSink::HasQueue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_ != nullptr;
}

int FrameSink::Deliver(std::shared_ptr<MediaFrame> frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_) {
    const bool picture = frame && !frame->GetFlag();
    // Reports success, so the caller carries on. With skipThrough_ at 40.0, a frame at 40.0 is
    // dropped and one at 40.1 is queued; null or flagged frames pass.
    if (picture && skipThrough_ >= 0.0 && frame->GetTime().Value() <= skipThrough_ + 1e-6) return 0;
    VideoFrame::SetTextureTag(frame, "SourceFrameQ");
    if (auto video = FFmpegVideoFrame::FromMediaFrame(frame)) video->MarkProcessed();
    // Read before the move below empties frame.
    const double time = picture ? frame->GetTime().Value() : -1.0;
    if (!queue_->Push(key_, std::move(frame))) return -5;
    if (picture) lastQueuedTime_ = time;
    return 0;
  }
  if (AVProcessor* next = next_.load()) return next->Push(std::move(frame));
  return -5;
}

double FrameSink::LastQueuedTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastQueuedTime_;
}

void FrameSink::SkipThrough(double timeMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  armedSkip_ = timeMs;
}
