#pragma once
// RemainingTimeEstimate: the time a run has left, as the user reads it. Each progress report says
// how much of the pass under way is left on the clip's timeline, and the wall time the passes still
// to come and the encoder's flush after the last frame will take. The figure is the work left over
// the pace of the last 20 s, plus that wall time; or over the pace of the last 10 s, where that
// puts the end a sixth sooner or more: a pace that has risen (a slowdown over, a load gone) is
// followed within 10 s, and one that has fallen is believed as the 20 s pace believes it.
//
// - The pace is measured between the position's steps (the reports where it moved on), from the
//   step at or before the window's start, and over 3 steps at least (a slow pass moves a frame
//   every few seconds). Until 20 s in, the pass's first report is where it starts: its wait for the
//   first frame counts, as it does on the user's clock.
// - Between steps the figure counts down from the latest; a step overdue by more than the window's
//   mean interval slows the pace as if it came now, so a stall lifts the figure instead of leaving
//   it at 0.
// - No figure until the position has moved for 8 s, or over 5 steps for as long as the figure it
//   gives (a pass of a few seconds). Before a later pass has its own figure, the last one counts
//   down.
//
// The encoder's frame rate of the moment is not used: its counter windows jitter and drift while
// the position keeps its pace.
//
// Threads: no lock; the run serialises the reports (its progress mutex).

#include <cstddef>
#include <deque>
#include <utility>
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
  // passes still to come and the encoder's flush will take. Answers the time left in ms; below 0
  // (no figure) until the pass's position has kept a pace for long enough.
  double Next(double nowMs, double leftMs, double laterMs = 0);
  // The next reports are of a new pass: its timeline and pace are its own.
  void NewPass();

 private:
  // The pass's own time left by the pace over the last windowMs; below 0 when none.
  double WindowEstimate(double nowMs, double windowMs) const;

  std::deque<std::pair<double, double>> steps_;  // (now, left) where the position moved, last 20 s
  double firstMovedMs_ = -1;                     // when the pass's position first moved
  double shownMs_ = -1;                          // the last answer; below 0 before the first
  double lastNowMs_ = 0;
};
