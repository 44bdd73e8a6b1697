#pragma once
// The first node of the audio graph: hands out the source's decoded audio one frame at a
// time, aligned so that the first sample handed out belongs to the time the graph starts at
// (silence fills a late start, samples before it are dropped). After that first alignment
// frames pass unchanged; later gaps or overlaps are not corrected.
//
// Frames are tracked AVFrames; the receiver owns them.
// Threads: one thread drives a reader (the graph's caller).

#include <cstdint>

#include "Decoder/FFmpegDecoder/PacketTracker.h"
#include "Encoder/AudioParams.h"

struct AVRational;

class AudioNodeReadFrame {
 public:
  AudioNodeReadFrame();
  virtual ~AudioNodeReadFrame();

  AudioNodeReadFrame(const AudioNodeReadFrame&) = delete;
  AudioNodeReadFrame& operator=(const AudioNodeReadFrame&) = delete;

  // The next frame, or null (the export reader's end, or a failure).
  virtual TrackedFrame readFrame() = 0;
  // Time base of the source's timestamps, as FFmpeg's AVRational packed in 64 bits (numerator
  // low, denominator high; Rational::ToAVRational's form).
  virtual int64_t timeBase() const = 0;
  // Pts of the first frame seen; AV_NOPTS_VALUE until then.
  virtual int64_t startPts() const { return startPts_; }
  virtual void stop() {}
  virtual void abort() {}
  // True once a read or decode error, not the source's end, stopped the frames.
  virtual bool failed() const { return false; }

  // Sample format, channel layout and rate of the frames handed out.
  const AudioParams& format() const { return format_; }

 protected:
  enum class AlignResult { Frame, NeedNext };

  // One alignment step on current (which must hold a frame): silence still owed comes first,
  // in frames of at most 1024 samples; samples still to drop are cut from the front. Sets out
  // and returns Frame, or returns NeedNext once current was dropped whole.
  AlignResult Align(TrackedFrame& current, TrackedFrame& out);
  // pending = the first frame's start minus the wanted start, in samples of the reader's rate.
  void SetPendingFromStart(int64_t firstPts, int64_t timeBasePacked, double startSeconds);
  // n samples of silence in the reader's format; null (logged) when it cannot be made.
  TrackedFrame creatSilenceFrame(int samples) const;

  int64_t startPts_;
  AudioParams format_;
  // > 0: silence still to hand out before the current frame; < 0: samples still to drop.
  int64_t pendingSamples_ = 0;
};
