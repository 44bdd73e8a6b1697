#pragma once
// ReverseFrameBuffer: a bounded list in which the reverse-playback stages collect a run of
// forward-decoded frames before handing it on newest first. When full, the oldest frame goes.
//
// Threads: any; the processor thread fills and drains it while the thread that stops or
// resets the processor may clear it. Every operation holds mutex_ for its whole duration and
// calls no other operation while holding it.

#include <deque>
#include <memory>
#include <mutex>

class MediaFrame;

class ReverseFrameBuffer {
 public:
  explicit ReverseFrameBuffer(int capacity);

  void Push(std::shared_ptr<MediaFrame> frame);
  // Oldest / newest frame, null when empty.
  std::shared_ptr<MediaFrame> Front() const;
  std::shared_ptr<MediaFrame> Back() const;
  std::shared_ptr<MediaFrame> PopFront();
  std::shared_ptr<MediaFrame> PopBack();
  void Clear();
  bool IsEmpty() const;
  size_t Size() const;

 private:
  const int capacity_;
  // Guards frames_; a leaf lock.
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<MediaFrame>> frames_;  // arrival order, oldest first
};
