// The time left of a run, from a sequence of progress reports: it counts down while the pace
// holds, whatever the encoder's frame rate of the moment says, and goes up only when the run
// really slows down.

#include "EnhanceTask/RemainingTimeEstimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Report {
  double nowMs;
  double leftMs;
  double fallbackMs;
};

// Reports every 400 ms over a 20 s clip worked through at pace(now) timeline ms per wall ms,
// each position a little behind or ahead (reports come from several threads); the encoder's
// figure is the true time left scaled by drift(now).
std::vector<Report> Reports(const std::function<double(double)>& pace, const std::function<double(double)>& drift,
                        double untilMs) {
  std::vector<Report> reports;
  double done = 0;
  for (double now = 400; now <= untilMs; now += 400) {
    done += 400 * pace(now);
    const double jitter = 40 * std::sin(now * 0.37);
    const double left = std::max(0.0, 20000 - done - jitter);
    reports.push_back({now, left, left / pace(now) * drift(now)});
  }
  return reports;
}

std::vector<double> ShownTimes(const std::vector<Report>& reports) {
  RemainingTimeEstimate estimate;
  std::vector<double> shown;
  for (const Report& r : reports) shown.push_back(estimate.Next(r.nowMs, r.leftMs, r.fallbackMs));
  return shown;
}

TEST(RemainingTimeEstimate, ASteadyPaceCountsDownThoughTheEncodersFigureClimbs) {
  // A third of the job at a steady pace while the frame rate reported falls off, the time left it
  // gives climbing by a sixth (02:31 at the start, 02:56 a third in).
  const auto reports = Reports([](double) { return 0.1; }, [](double now) { return 1 + now / 60000.0; }, 66000);
  const auto shown = ShownTimes(reports);
  EXPECT_DOUBLE_EQ(shown.front(), reports.front().fallbackMs) << "until a pace is measured, the encoder's figure";
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i], shown[i - 1]) << "climbed at " << reports[i].nowMs << " ms";
  // And it tells the truth: the pace left, give or take a few seconds.
  const double truth = reports.back().leftMs / 0.1;
  EXPECT_NEAR(shown.back(), truth, 0.05 * truth + 2000);
}

TEST(RemainingTimeEstimate, ARunThatSlowsDownSaysSoWithinSeconds) {
  const auto reports = Reports([](double now) { return now < 30000 ? 0.2 : 0.1; }, [](double) { return 1.0; }, 70000);
  const auto shown = ShownTimes(reports);
  double before = 0;
  double later = 0;
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].nowMs <= 30000) before = shown[i];
    if (reports[i].nowMs <= 45000) later = shown[i];
  }
  EXPECT_GT(later, before * 1.2) << "half the pace, and the time left still shrinking 15 s later";
  const double truth = reports.back().leftMs / 0.1;
  EXPECT_NEAR(shown.back(), truth, 0.1 * truth + 2000);
}

TEST(RemainingTimeEstimate, AReportFromBehindOrAStallMakesNoJump) {
  RemainingTimeEstimate estimate;
  double shown = 0;
  for (double now = 400; now <= 10000; now += 400) shown = estimate.Next(now, 20000 - now * 0.1, 99999);
  // The writer's last report of a pass rewinds the position to its start; then nothing moves.
  const double rewound = estimate.Next(10400, 20000, 400000);
  EXPECT_LE(rewound, shown);
  const double stalled = estimate.Next(11000, 20000, 400000);
  EXPECT_LE(stalled, rewound);
  EXPECT_GE(stalled, 0);
}

}  // namespace
