#pragma once
// VideoRestartPoints: the frames of an export's video at which its encoder is closed and opened
// again. A resumed export has to open a new encoder where it goes on, and an encoder's state at
// a frame (rate control, look-ahead, reference choices) depends on every frame it was given
// before: a fresh one codes the next group differently from one that ran up to it. So every
// export opens a new encoder at the same fixed points, and the segment cache commits its groups
// only there: wherever a resume goes on, an uninterrupted export opened a new encoder too, and
// both code what follows alike.
//
// Only codecs that predict across frames restart; intra-only and lossless ones code a frame the
// same whatever came before.

#include <cstdint>

class EncoderConfig;

class VideoRestartPoints {
 public:
  // The distance between two points in output time (the segment cache's checkpoint interval).
  static constexpr int64_t kIntervalMs = 5000;

  // Whether the configuration's video encoder restarts at the points.
  static bool Apply(EncoderConfig& config);
  // Whether output frame `frame` (0: the export's first) at fpsNum/fpsDen frames a second is a
  // point: the first frame at or after a whole multiple of the interval, frame 0 excepted.
  static bool OpensEncoder(int64_t frame, int fpsNum, int fpsDen);
};
