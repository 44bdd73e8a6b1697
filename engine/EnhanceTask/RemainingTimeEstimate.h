#pragma once
// RemainingTimeEstimate: the time a run has left, as the user reads it. Each progress report says
// how much of the pass under way is left on the clip's timeline, the wall time the passes still to
// come will take, and the encoder's drain: what closing it took at its restarts so far.
//
// The encoder restarts every 5 s of output (VideoRestartPoints), and the position stands still
// while the closed one drains, 2 to 5 s a point for x265 on two cores, then catches up with the
// frames made meanwhile. A 20 s window holds one such wait or two, and its pace changed by a fifth
// with that alone; a wait counted as a stall lifted the figure at every point; and a drain added
// on top of a pace that holds them counted one too many. So the frames and the drains go apart:
// - The frames: the work left over the pace of the last 20 s, or of the last 10 s where that puts
//   the end a sixth sooner or more, a pace that has risen (a slowdown over, a load gone) followed
//   within 10 s. In either window a wait of more than 4 of its mean intervals and half a drain is
//   a drain's, and counts for what it lasted beyond the drain (whole intervals between points then
//   add up to their wall time).
// - The drains: one for each point ahead, and for one the position has just passed (it runs a few
//   frames ahead of the encoder or behind); the final flush, which nothing is made beside, as long
//   as the position's waits at the points.
//
// - The pace is measured between the position's steps (the reports where it moved on), from the
//   step at or before the window's start, and over 3 steps at least (a slow pass moves a frame
//   every few seconds). Until 20 s in, the pass's first report is where it starts: its wait for the
//   first frame counts, as it does on the user's clock.
// - Between steps the figure counts down from the latest; a step overdue by more than the window's
//   mean interval and a drain slows the pace as if it came now, so a stall lifts the figure instead
//   of leaving it at 0.
// - No figure until the position has moved for 8 s, or over 5 steps for as long as the figure it
//   gives (a pass of a few seconds); where the first point comes within 14 s, also until its drain
//   is known, or the point is passed without one, or the pass is 14 s old. Before a later pass has
//   its own figure, the last one counts down.
//
// The encoder's frame rate of the moment is not used: its counter windows jitter and drift while
// the position keeps its pace.
//
// Threads: no lock; the run serialises the reports (its progress mutex).

#include <cstddef>
#include <deque>
#include <vector>

// One pass of a run, for the guess of its wall time before it begins: its stage id (0
// super-resolution, 1 frame interpolation, 2 SDR to HDR), the pixels of the frames it processes
// and how many of them it writes for each second of the clip.
struct PassWork {
  int stage = 0;
  double pixels = 0;
  double framesPerSecond = 0;
};

// Wall ms the passes of `passes` after index `current` may take over clipMs of the clip.
double LaterPassesMs(const std::vector<PassWork>& passes, size_t current, double clipMs);

class RemainingTimeEstimate {
 public:
  // nowMs: a steady clock in ms. leftMs: timeline ms of the pass still to do. laterMs: wall ms the
  // passes still to come will take. drainMs: wall ms one drain of the pass's encoder takes (0 until
  // one has been timed; during the final flush, what is left of it). Answers the time left in ms;
  // below 0 (no figure) until the pass's position has kept a pace for long enough.
  double Next(double nowMs, double leftMs, double laterMs = 0, double drainMs = 0);
  // The next reports are of a new pass: its timeline and pace are its own.
  void NewPass();

 private:
  struct Step {
    double nowMs;   // when the position moved
    double leftMs;  // to there
  };
  struct Window {
    double framesMs = -1;  // the frames' time from the latest step at the window's pace; below 0 when none
    double waitedMs = 0;   // since that step, to count down
  };
  Window WindowEstimate(double nowMs, double windowMs, double drainMs) const;

  std::deque<Step> steps_;    // where the position moved, last 20 s
  double firstNowMs_ = 0;     // the pass's first report
  double firstLeftMs_ = -1;   // the pass's work then
  double firstMovedMs_ = -1;  // when the pass's position first moved
  double drainMs_ = 0;        // the encoder's drain, before its final flush counts it down
  double drainWaitMs_ = 0;    // the position's waits at restart points, averaged
  double drainedToMs_ = 0;    // the points up to this much of the pass done have drained
  double shownMs_ = -1;       // the last answer; below 0 before the first
  double lastNowMs_ = 0;
};
