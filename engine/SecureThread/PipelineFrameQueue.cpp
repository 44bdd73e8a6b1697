#include "SecureThread/PipelineFrameQueue.h"

#include <utility>

#include "SecureThread/SecureThread.h"

namespace Pipeline {

FrameQueue::FrameQueue(uint64_t capacity) : capacity_(capacity) {}

FrameQueue::~FrameQueue() = default;

void FrameQueue::SetCapacity(uint64_t capacity) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacity;
    condition_.notify_all();
  }
  WakeExtra();
}

void FrameQueue::RegisterExtraCV(SecureThread* worker) {
  std::lock_guard<std::mutex> lock(mutex_);
  extraWorker_.store(worker);
}

bool FrameQueue::Push(uint64_t index, std::shared_ptr<Frame> frame) {
  if (!frame || frame->GetFlag()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      RaiseDoneLocked(index);
    }
    WakeExtra();
    return true;
  }
  frame->SetIndex(index);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [&] { return IsRefusedLocked(index) || frames_.size() < capacity_; });
    if (IsRefusedLocked(index)) return false;
    // The previous frame number is complete once a higher one arrives.
    if (lastIndex_ && index > *lastIndex_) RaiseDoneLocked(*lastIndex_);
    lastIndex_ = index;
    frames_.push_back(std::move(frame));
    condition_.notify_all();
  }
  WakeExtra();
  return true;
}

void FrameQueue::PushEnd(uint64_t index) { Push(index, nullptr); }

std::shared_ptr<Frame> FrameQueue::PopFrame() {
  std::shared_ptr<Frame> frame;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [&] { return !enabled_ || !frames_.empty(); });
    if (!enabled_) return nullptr;
    frame = std::move(frames_.front());
    frames_.pop_front();
    condition_.notify_all();
  }
  WakeExtra();
  return frame;
}

std::shared_ptr<Frame> FrameQueue::PopFrame(uint64_t index) {
  std::shared_ptr<Frame> frame;
  bool changed = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      condition_.wait(lock, [&] { return IsDoneLocked(index) || !frames_.empty(); });
      if (IsDoneLocked(index)) break;
      // Frames of earlier indices are wanted by nobody any more.
      bool dropped = false;
      while (!frames_.empty() && frames_.front()->GetIndex() < index) {
        frames_.pop_front();
        dropped = true;
      }
      if (dropped) {
        condition_.notify_all();
        changed = true;
      }
      if (IsDoneLocked(index)) break;
      if (frames_.empty()) continue;
      frame = std::move(frames_.front());
      frames_.pop_front();
      condition_.notify_all();
      changed = true;
      break;
    }
  }
  if (changed) WakeExtra();
  return frame ? frame : std::make_shared<Frame>(true);
}

std::shared_ptr<Frame> FrameQueue::PopFrameTo(uint64_t index) {
  std::shared_ptr<Frame> frame;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [&] { return IsDoneLocked(index) || !frames_.empty(); });
    if (IsDoneLocked(index)) return std::make_shared<Frame>(true);
    frame = std::move(frames_.front());
    frames_.pop_front();
    condition_.notify_all();
  }
  WakeExtra();
  return frame;
}

void FrameQueue::SetEnabled(bool enable) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool reopening = enable && !enabled_;
    enabled_ = enable;
    if (!enable) {
      DropAllLocked();
    } else if (reopening) {
      // Markers pushed while disabled (by the stages being stopped) must not refuse the next
      // run's frames.
      lastIndex_.reset();
      doneIndex_.reset();
    }
    condition_.notify_all();
  }
  WakeExtra();
}

bool FrameQueue::IsEnabled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enabled_;
}

void FrameQueue::Reset() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    DropAllLocked();
    enabled_ = true;
    condition_.notify_all();
  }
  WakeExtra();
}

bool FrameQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.empty();
}

bool FrameQueue::Full() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size() >= capacity_;
}

bool FrameQueue::IsDone(uint64_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return IsDoneLocked(index);
}

bool FrameQueue::IsComplete(uint64_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return IsCompleteLocked(index);
}

bool FrameQueue::HasFrame(uint64_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (IsDoneLocked(index)) return true;
  for (const auto& frame : frames_) {
    if (frame->GetIndex() == index) return true;
    if (frame->GetIndex() > index) break;
  }
  return false;
}

bool FrameQueue::HasPushed(uint64_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastIndex_ && *lastIndex_ >= index;
}

void FrameQueue::NotifyAll() {
  condition_.notify_all();
  WakeExtra();
}

bool FrameQueue::IsDoneLocked(uint64_t index) const { return !enabled_ || IsCompleteLocked(index); }

bool FrameQueue::IsCompleteLocked(uint64_t index) const {
  return doneIndex_ && index <= *doneIndex_ && (frames_.empty() || frames_.front()->GetIndex() > index);
}

bool FrameQueue::IsRefusedLocked(uint64_t index) const {
  return !enabled_ || (doneIndex_ && index <= *doneIndex_);
}

void FrameQueue::RaiseDoneLocked(uint64_t index) {
  if (!doneIndex_ || index > *doneIndex_) doneIndex_ = index;
  condition_.notify_all();
}

void FrameQueue::DropAllLocked() {
  frames_.clear();
  lastIndex_.reset();
  doneIndex_.reset();
}

void FrameQueue::WakeExtra() {
  if (SecureThread* worker = extraWorker_.load()) worker->WakeWaiters();
}

}  // namespace Pipeline
