/*
 * Keeps decoded frames in a map with one replay cursor, where end() means that Next has nothing to
 * give.
 */
#include "Decoder/FFmpegDecoder/FrameCache.h"

#include "Decoder/MediaFrame.h"

FrameCache::FrameCache(int capacity) : capacity_(capacity), cursor_(frames_.end()) {}

FrameCache::~FrameCache() = default;

void FrameCache::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) Clear();
}

void FrameCache::Push(std::shared_ptr<MediaFrame> frame) {
  if (!enabled_) return;
  if (frame) {
    while (!frames_.empty() && static_cast<int64_t>(frames_.size()) >= capacity_) frames_.erase(frames_.begin());
    // std::move is only a cast here: emplace takes the pointer after both arguments are evaluated,
    // so GetPts still sees the frame.
    frames_.emplace(frame->GetPts(), std::move(frame));
  }
  // The eviction above may have erased the element under the cursor, which would leave the
  // iterator dangling.
  cursor_ = frames_.end();
}

bool FrameCache::Seek(int64_t pts) {
  if (!enabled_ || frames_.empty() || pts < FirstPts()) return false;
  if (pts > LastPts()) {
    cursor_ = std::prev(frames_.end());
    return false;
  }
  // With 0, 40 and 80 held, a pts of 50 makes upper_bound find 80, and the step back lands on 40.
  // The checks above guarantee that a predecessor exists.
  cursor_ = std::prev(frames_.upper_bound(pts));
  return true;
}

int64_t FrameCache::FirstPts() const { return frames_.empty() ? -1 : frames_.begin()->first; }

int64_t FrameCache::LastPts() const { return frames_.empty() ? -1 : frames_.rbegin()->first; }

std::shared_ptr<MediaFrame> FrameCache::Next() {
  if (!enabled_ || cursor_ == frames_.end()) return nullptr;
  return (cursor_++)->second;
}

void FrameCache::Clear() {
  frames_.clear();
  cursor_ = frames_.end();
}

void FrameCache::Rewind() {
  if (enabled_ && !frames_.empty()) cursor_ = frames_.begin();
}
