#pragma once
// RemainingTimeEstimate: the time a run has left, as the user reads it. Each progress report
// says how much of the job is left on the clip's timeline (the rest of the pass and the passes
// still to come) and the encoder's frame rate of the moment. The estimate divides the job left by
// the pace that frame rate gave over the last 20 s and at least a dozen frames; a second one
// fits the position's pace over the last 20 s. No figure is given until the first estimate has
// held for a few seconds, and then the lower of the two is; for some seconds after it the figure
// counts down no faster than the two estimates, where they agree, come down. Then it counts down
// with the clock and leaves the countdown only when the two agree: down to the middle of the
// estimates both gave over the last 30 s when that is below it (not below the lower of the two
// now), or to the highest of those of the last 15 s when all lie a twentieth below it (at once
// when both are far below it), up when the run has clearly slowed down for some seconds (its
// frame rate a fifth below the run's mean) and both put the end after it, or when both have put
// the end a tenth later for 25 s or more.
//
// A run of several passes: the passes still to come are given apart, as the wall time they will
// take (their work guessed from the pixels they process, see LaterPassesMs), since a later pass
// works at a speed of its own. When a later pass begins the figure counts down what was guessed
// until that pass's own estimates have held; it takes them, as it took the first figure, when both
// lie far from the guess, and then follows the usual rules.
//
// Neither estimate alone: the frame rate's counter windows jitter and drift while the position
// keeps its pace, and the position moves in steps of a frame, seconds apart in a slow pass.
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
  // nowMs: a steady clock in ms. leftMs: timeline ms of the job still to do. fps: the encoder's
  // frames per second, 0 while it has none. frameMs: timeline ms of one of those frames (1000 over
  // the frame rate of the pass's output). Answers the time left in ms; below 0 (no figure) until
  // the frame rate's estimates have held for a few seconds.
  // laterMs: wall ms the passes still to come will take, 0 in the last.
  double Next(double nowMs, double leftMs, double fps, double frameMs, double laterMs = 0);
  // The next reports are of a new pass: its timeline and pace are its own.
  void NewPass();

 private:
  struct Rate {
    double atMs;
    double fps;
    double pace;  // timeline ms per wall ms
  };

  // The time left at the position's pace fitted over the last 20 s; below 0 when none.
  double PositionEstimate(double nowMs) const;
  // Wall ms from rates_[i] until the next rate, or now, for as long as it may stand.
  double Covered(size_t i, double nowMs) const;
  // Timeline ms per wall ms over the last 20 s and a dozen frames; 0 before any rate. fromMs: when
  // the oldest report it took was made.
  double WindowPace(double nowMs, double* fromMs = nullptr) const;
  // Timeline ms per wall ms over the whole run.
  double MeanPace(double nowMs) const;
  // Keeps the higher and the lower of this report's two estimates (below 0 without both) for 3 min.
  void NoteAgreement(double nowMs, double estimateMs, double positionMs);
  // The middle of the higher ones of the last 30 s, each counted down to now; below 0 before 30 s
  // of them, or when one report meanwhile lacked an estimate.
  double SustainedAgreed(double nowMs) const;
  // The highest of the higher ones (high) or the lowest of the lower ones of the last holdMs, each
  // counted down to now; below 0 before holdMs of them, or when one report meanwhile lacked an
  // estimate.
  double CountedDownOver(double nowMs, double holdMs, bool high) const;
  // CountedDownOver the higher ones of the last 15 s.
  double SustainedHigh(double nowMs) const;
  // The lowest of the lower ones of the rise's hold, counted down to now; below 0 before a hold of
  // them, or when one report meanwhile lacked an estimate.
  double SustainedLow(double nowMs) const;
  // Notes the estimate (below 0: none); whether those of the last few seconds, counted down to
  // now, all lie near it.
  bool Held(double nowMs, double estimateMs);

  struct Agreement {
    double atMs;
    double highMs;
    double lowMs;
  };

  std::deque<std::pair<double, double>> samples_;  // (now, left) of the last 20 s, oldest first
  std::deque<Rate> rates_;                         // reports with a frame rate, last 2 min
  std::deque<Agreement> agreed_;                   // last 3 min, oldest first
  double windowFromMs_ = 0;                        // the start of the frame rate's pace window
  double pacedMs_ = 0;    // sum of pace x covered ms of the rates before the newest
  double coveredMs_ = 0;  // their covered ms
  double lowestLeftMs_ = -1;
  double shownMs_ = -1;  // the last answer; below 0 before the first
  double lastNowMs_ = 0;
  double lastFastMs_ = 0;                          // the last frame rate not a fifth below the mean
  std::deque<std::pair<double, double>> held_;     // (now, estimate) before the first figure
  double firstShownMs_ = 0;                        // when the first figure was given
  bool rejoining_ = false;  // a new pass whose estimates have not held yet, the figure counting down
};
