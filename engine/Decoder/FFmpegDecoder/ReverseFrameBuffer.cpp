/*
 * Keeps frames in arrival order in a deque behind one mutex. Frames pushed as 1, 2, 3 leave
 * through PopBack as 3, 2, 1, and through PopFront in their original order.
 */
#include "Decoder/FFmpegDecoder/ReverseFrameBuffer.h"

#include "Decoder/MediaFrame.h"

ReverseFrameBuffer::ReverseFrameBuffer(int capacity) : capacity_(capacity) {}

void ReverseFrameBuffer::Push(std::shared_ptr<MediaFrame> frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.push_back(std::move(frame));
  // With a capacity of 2, pushing a, b, c leaves b and c. The signed cast matters for a negative
  // capacity, which would otherwise convert to a huge unsigned limit; with zero or less, each new
  // frame is dropped at once.
  if (static_cast<long long>(frames_.size()) > capacity_) frames_.pop_front();
}

std::shared_ptr<MediaFrame> ReverseFrameBuffer::Front() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.empty() ? nullptr : frames_.front();
}

std::shared_ptr<MediaFrame> ReverseFrameBuffer::Back() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.empty() ? nullptr : frames_.back();
}

std::shared_ptr<MediaFrame> ReverseFrameBuffer::PopFront() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frames_.empty()) return nullptr;
  std::shared_ptr<MediaFrame> frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

std::shared_ptr<MediaFrame> ReverseFrameBuffer::PopBack() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frames_.empty()) return nullptr;
  std::shared_ptr<MediaFrame> frame = std::move(frames_.back());
  frames_.pop_back();
  return frame;
}

void ReverseFrameBuffer::Clear() {
  // Frames are released after the lock: a frame's destructor may give a texture back.
  std::deque<std::shared_ptr<MediaFrame>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(frames_);
  }
}

// The answer may be outdated once the lock is released, so callers that pop must still check for
// null.
bool ReverseFrameBuffer::IsEmpty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.empty();
}

size_t ReverseFrameBuffer::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}
