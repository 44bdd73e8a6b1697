#pragma once
// RemainingTimeEstimate: the time a run has left, as the user reads it. Each progress report
// says how much of the job is left on the clip's timeline (the rest of the pass and the passes
// still to come). The estimate divides it by the pace at which the run got through the timeline
// over the last 20 s, fitted to the reports against the clock, rather than by the encoder's frame
// rate of the last second, which starts high while the pipeline fills, drifts and jitters. The
// figure shown counts down with the clock while that pace holds: it goes up only when the run
// has clearly slowed down.
//
// Threads: no lock; the run serialises the reports (its progress mutex).

#include <deque>
#include <utility>

class RemainingTimeEstimate {
 public:
  // nowMs: a steady clock in ms. leftMs: timeline ms of the job still to do. fallbackMs: the
  // estimate to give until the pace has been measured over a few seconds (from the encoder's
  // frame rate). Answers the time left in ms, never below 0.
  double Next(double nowMs, double leftMs, double fallbackMs);

 private:
  // The time left at the fitted pace; below 0 when no pace can be told.
  double Measured(double nowMs) const;

  std::deque<std::pair<double, double>> samples_;  // (now, left) of the last 20 s, oldest first
  double shownMs_ = -1;                            // the last answer; below 0 before the first
  double lastNowMs_ = 0;
  bool measured_ = false;  // a pace has been measured once
};
