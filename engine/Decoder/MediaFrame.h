#pragma once
// MediaFrame: the base of every frame that moves between the engine's threads (decoded
// pictures and audio, render targets). It carries a time stamp in time-base units, an
// optional explicit time in milliseconds and the end-marker flag: a frame whose GetFlag is
// true carries nothing and tells the consumer that no more frames follow.
//
// Frames are always made with std::make_shared and handed around as shared pointers.
// Threads: a producer fills a frame before queueing it; the consumer that pops it is then its
// only writer. The explicit time alone is under a lock of the frame's own: the decoder's cache
// hands the same frame out again after a seek, and the merger stores its time on its thread while
// the player still reads it from an earlier target.

#include <cstdint>
#include <memory>
#include <mutex>

#include "Base/Rational.h"
#include "Base/TimeKey.h"

class MediaFrame : public std::enable_shared_from_this<MediaFrame> {
 public:
  explicit MediaFrame(bool flag = false);
  virtual ~MediaFrame();

  MediaFrame(const MediaFrame&) = delete;
  MediaFrame& operator=(const MediaFrame&) = delete;

  // A new end-marker frame.
  static std::shared_ptr<MediaFrame> CreateEnd();

  bool GetFlag() const { return flag_; }
  // Marks the frame as an end marker; the mark is never cleared.
  void SetFlag() { flag_ = true; }

  int64_t GetPts() const { return pts_; }
  const Rational& GetTimeBase() const { return timeBase_; }
  void SetPts(const Rational& timeBase, int64_t pts);

  bool IsKeyFrame() const { return keyFrame_; }
  void SetKeyFrame(bool keyFrame) { keyFrame_ = keyFrame; }
  // Set on the first frame of a decode run: true when the run started without a seek.
  bool IsContinuous() const { return continuous_; }
  void SetContinuous(bool continuous) { continuous_ = continuous; }

  // An explicit time (ms) that overrides the time stamp.
  void SetTime(const TimeKey& time);
  // The explicit time when one is held and not ignored, else pts in milliseconds of the time
  // base (NaN for the 0/0 time base of a fresh frame).
  TimeKey GetTime(bool ignoreTimeKey = false) const;

 protected:
  bool flag_;
  Rational timeBase_{0, 0};
  int64_t pts_ = 0;
  bool keyFrame_ = false;
  bool continuous_ = false;
  // Under timeMutex_.
  std::shared_ptr<TimeKey> timeKey_;
  mutable std::mutex timeMutex_;
};
