#pragma once
// FrameCache: the most recently decoded frames of one decoder, ordered by pts, so that a seek
// close to the current position replays frames instead of decoding them again.
//
// A full cache drops its lowest pts first. Seek places a cursor and Next replays from it; any
// Push invalidates the cursor, so replay only follows a successful Seek.
//
// Threads: no lock; the owning decoder thread serialises every call.

#include <cstdint>
#include <map>
#include <memory>

class MediaFrame;

class FrameCache {
 public:
  explicit FrameCache(int capacity);
  ~FrameCache();

  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // Disabling also drops every frame.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  // Keeps the frame under its pts unless that pts is held already (the earlier frame stays).
  // Ignored while disabled; a null frame stores nothing but still ends a replay.
  void Push(std::shared_ptr<MediaFrame> frame);
  // True when pts lies within the cached span: the cursor goes to the frame with the largest
  // pts not above it. Beyond the last frame the cursor goes to the last frame and the answer
  // is false; before the first frame (or disabled, or empty) nothing moves.
  bool Seek(int64_t pts);
  // -1 when empty.
  int64_t FirstPts() const;
  int64_t LastPts() const;
  // The frame under the cursor, advancing it; null once the cursor has run off the end.
  std::shared_ptr<MediaFrame> Next();
  bool IsEmpty() const { return frames_.empty(); }
  void Clear();
  // Replays from the first frame.
  void Rewind();
  // Takes effect at the next Push.
  void SetCapacity(int capacity) { capacity_ = capacity; }
  int Capacity() const { return capacity_; }
  size_t Size() const { return frames_.size(); }

 private:
  using FrameMap = std::map<int64_t, std::shared_ptr<MediaFrame>>;

  bool enabled_ = true;
  FrameMap frames_;  // ascending pts
  int capacity_;
  FrameMap::iterator cursor_;
};
