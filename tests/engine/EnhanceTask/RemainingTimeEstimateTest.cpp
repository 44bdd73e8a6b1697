// The time left of a run, from a sequence of progress reports: it counts down while the pace
// holds, whatever the encoder's frame rate of the moment says, and goes up only when the run
// really slows down.

#include "EnhanceTask/RemainingTimeEstimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Report {
  double nowMs;
  double leftMs;  // of the pass under way
  double fps;
  double frameMs = 40;
  int stage = 0;
  double laterMs = 0;  // the wall time guessed for the passes after it
};

// A new stage id begins a new pass, as the run says.
std::vector<double> ShownTimes(const std::vector<Report>& reports) {
  RemainingTimeEstimate estimate;
  std::vector<double> shown;
  for (size_t i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    if (i > 0 && r.stage != reports[i - 1].stage) estimate.NewPass();
    shown.push_back(estimate.Next(r.nowMs, r.leftMs, r.fps, r.frameMs, r.laterMs));
  }
  return shown;
}

// Reports every 400 ms over a 20 s clip worked through at pace(now) timeline ms per wall ms,
// each position a little behind or ahead (reports come from several threads); the encoder's
// frame rate is the true one over drift(now).
std::vector<Report> Reports(const std::function<double(double)>& pace, const std::function<double(double)>& drift,
                            double untilMs) {
  std::vector<Report> reports;
  double done = 0;
  for (double now = 400; now <= untilMs; now += 400) {
    done += 400 * pace(now);
    const double jitter = 40 * std::sin(now * 0.37);
    const double left = std::max(0.0, 20000 - done - jitter);
    reports.push_back({now, left, pace(now) * 1000 / 40 / drift(now)});
  }
  return reports;
}

TEST(RemainingTimeEstimate, ASteadyPaceCountsDownThoughTheEncodersFigureClimbs) {
  // A third of the job at a steady pace while the frame rate reported falls off, the time left it
  // gives climbing by a sixth (02:31 at the start, 02:56 a third in).
  const auto reports = Reports([](double) { return 0.1; }, [](double now) { return 1 + now / 60000.0; }, 66000);
  const auto shown = ShownTimes(reports);
  EXPECT_LT(shown.front(), 0) << "no figure at first";
  const auto known = std::find_if(shown.begin(), shown.end(), [](double ms) { return ms >= 0; });
  ASSERT_NE(known, shown.end());
  for (size_t i = known - shown.begin() + 1; i < shown.size(); ++i)
    EXPECT_LE(shown[i], shown[i - 1]) << "climbed at " << reports[i].nowMs << " ms";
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
  EXPECT_LT(estimate.Next(0, 20000, 0, 40), 0) << "before any frame rate, no figure";
  double shown = 0;
  for (double now = 400; now <= 10000; now += 400) shown = estimate.Next(now, 20000 - now * 0.1, 2.5, 40);
  // The writer's last report of a pass rewinds the position to its start; then nothing moves.
  const double rewound = estimate.Next(10400, 20000, 1.25, 40);
  EXPECT_LE(rewound, shown);
  const double stalled = estimate.Next(11000, 20000, 1.25, 40);
  EXPECT_LE(stalled, rewound);
  EXPECT_GE(stalled, 0);
}

// A slow pass as the exporter reports it: frames of 40 timeline ms, each reported once by the frame
// sender and once by the writer a moment later, with the frame rate of the frame's interval.
// rate(now) is the pass's frame rate; each frame takes up to a sixth more or less (a loaded machine).
std::vector<Report> FrameReports(int frames, const std::function<double(double)>& rate) {
  std::vector<Report> reports;
  double now = 500;
  reports.push_back({now, frames * 40.0, 0});
  for (int k = 1; k <= frames; ++k) {
    const double intervalMs = (1 + std::sin(k * 2.3) / 6) * 1000 / rate(now);
    now += intervalMs;
    const double left = (frames - k) * 40.0;
    reports.push_back({now, left, 1000 / intervalMs});
    reports.push_back({now + 150, left, 1000 / intervalMs});
  }
  return reports;
}

struct ShapeCase {
  const char* name;
  std::function<double(double)> fps;
  double steadyFromMs;
};

TEST(RemainingTimeEstimate, AMinuteIntoASteadyPaceTheFigureIsTheTimeLeftWithinFifteenPercent) {
  const ShapeCase cases[] = {
      // 320x180 at 2x: 06:55 shown for 5:04 of work, 35 % high throughout.
      {"a speed that rises early and then holds", [](double now) { return 0.5 + 0.2 * std::min(1.0, now / 40000); },
       40000},
      {"a speed that rises by an eighth", [](double now) { return now < 30000 ? 0.6 : 0.675; }, 30000},
      {"a steady speed", [](double) { return 0.6; }, 0},
      {"a speed that halves", [](double now) { return now < 120000 ? 1.0 : 0.5; }, 120000},
      {"a speed that doubles", [](double now) { return now < 120000 ? 0.5 : 1.0; }, 120000},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Report> reports = FrameReports(200, c.fps);
    const std::vector<double> shown = ShownTimes(reports);
    const double endMs = reports.back().nowMs;
    double worst = 0, worstAtMs = 0, worstShown = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
      if (reports[i].nowMs < c.steadyFromMs + 60000) continue;
      const double truth = endMs - reports[i].nowMs;
      const double beyond = std::abs(shown[i] - truth) - 0.15 * truth;
      if (beyond > worst) {
        worst = beyond;
        worstAtMs = reports[i].nowMs;
        worstShown = shown[i];
      }
    }
    // Two seconds more: about one frame of the pass.
    EXPECT_LE(worst, 2000) << "at " << worstAtMs / 1000 << " s the figure read " << worstShown / 1000 << " s for "
                           << (endMs - worstAtMs) / 1000 << " s left";
  }
}

// The shapes a user meets, each reported every 200 ms over 60 s of clip: from 15 s into the run
// every figure is the real time left within 15 % (and 2 s: near the end, the seconds a dip cost
// are not made up), and none is shown before the estimate has held for a few seconds.
TEST(RemainingTimeEstimate, EveryFigureAfter15sIsTheTimeLeftWithinFifteenPercent) {
  struct Shape {
    const char* name;
    std::function<double(double)> pace;  // timeline ms per wall ms at a wall time
    double tailMs;                       // the writing after the last frame
    // The encoder's frame rate over the true one at a wall time.
    std::function<double(double)> rateShare = [](double) { return 1.0; };
  };
  const Shape shapes[] = {
      {"a steady pace", [](double) { return 0.5; }, 0},
      {"a 3 s dip to a third of the speed", [](double now) { return now >= 30000 && now < 33000 ? 0.5 / 3 : 0.5; }, 0},
      // The models load for 4 s, then the frame rate counted over the first frames is a third of
      // the true one for 2 s.
      {"a slow start", [](double now) { return now < 4000 ? 0 : 0.5; }, 0,
       [](double now) { return now < 6000 ? 0.33 : 1.0; }},
      {"the writing after the last frame", [](double) { return 0.5; }, 400},
      // The first frames of a pass often go quicker than the rest.
      {"a first 40 s a tenth quicker", [](double now) { return now < 40000 ? 0.55 : 0.5; }, 0},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    std::vector<Report> reports;
    double done = 0;
    double now = 200;
    for (; done < 60000; now += 200) {
      done = std::min(60000.0, done + 200 * shape.pace(now));
      // The encoder's frame rate of the moment, a frame of 40 ms, jittering by a tenth.
      const double fps = shape.pace(now) * 1000 / 40 * shape.rateShare(now) * (1 + 0.1 * std::sin(now * 0.013));
      reports.push_back({now, 60000 - done, fps});
    }
    const double endMs = reports.back().nowMs + shape.tailMs;
    for (double tail = 200; tail < shape.tailMs; tail += 200) reports.push_back({reports.back().nowMs + 200, 0, 0});
    const std::vector<double> shown = ShownTimes(reports);
    bool seen = false;
    for (size_t i = 0; i < reports.size(); ++i) {
      const double at = reports[i].nowMs;
      const double truth = endMs - at;
      if (shown[i] < 0) {
        EXPECT_FALSE(seen) << "the figure went back to none at " << at / 1000 << " s";
        EXPECT_LT(at, 15000) << "no figure yet at " << at / 1000 << " s";
        continue;
      }
      if (!seen) {
        EXPECT_GE(at, 5000) << "a first figure before it could have held";
      }
      seen = true;
      if (at >= 15000) {
        EXPECT_NEAR(shown[i], truth, 0.15 * truth + 2000) << "at " << at / 1000 << " s";
      }
    }
  }
}

// Two passes over a 20 s clip, reported every 200 ms: the first takes 40 s, the second 30 s, guessed
// as guessMs before it begins. Once the second pass's own estimates have held (a few seconds in),
// the figure is its real time left within 15 %, however wrong the guess; until then it is the
// guess counted down, and never none again.
TEST(RemainingTimeEstimate, ALaterPassReplacesTheGuessOfItsTimeWithItsOwnPace) {
  for (const double guessMs : {30000.0, 5000.0, 90000.0}) {
    SCOPED_TRACE(guessMs);
    std::vector<Report> reports;
    for (double now = 200; now <= 40000; now += 200)
      reports.push_back({now, 20000 * (1 - now / 40000), 12.5 * (1 + 0.1 * std::sin(now * 0.013)), 40, 0, guessMs});
    for (double now = 40200; now <= 70000; now += 200)
      reports.push_back({now, 20000 * (1 - (now - 40000) / 30000), 16.7 * (1 + 0.1 * std::sin(now * 0.011)), 40, 1});
    const std::vector<double> shown = ShownTimes(reports);
    for (size_t i = 0; i < reports.size(); ++i) {
      const double at = reports[i].nowMs;
      const double truth = 70000 - at;
      if (at >= 15000) {
        EXPECT_GE(shown[i], 0) << "no figure at " << at / 1000 << " s";
      }
      if ((at >= 15000 && at < 40000 && guessMs == 30000) || at >= 50000) {
        EXPECT_NEAR(shown[i], truth, 0.15 * truth + 2000) << "at " << at / 1000 << " s";
      }
    }
  }
}

// Progress reports of real runs, as the run's debug line "Time left: ..." logged them (bursts of
// reports within 250 ms at one frame rate merged): "nowMs,leftMs,fps,frameMs,stage[,laterMs]" a
// line. A run of several passes says them in a line "# Passes over <clip ms>: <stage>:<pixels>@<fps>
// ...", and the guess of the passes to come is made again from it, as the run would make it now;
// in the runs that counted them so, "# Left counts the clip once more for each pass to come."
std::vector<Report> RecordedRun(const std::string& name) {
  std::ifstream in(std::string(ZENTIQ_TEST_DATA_DIR) + "/remaining-time/" + name);
  std::vector<Report> reports;
  std::vector<PassWork> passes;
  double clipMs = 0;
  bool leftCountsLaterPasses = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# Passes over ", 0) == 0) {
      std::istringstream fields(line.substr(14));
      fields >> clipMs;
      fields.ignore(1);
      for (PassWork pass; fields >> pass.stage;) {
        fields.ignore(1) >> pass.pixels;
        fields.ignore(1) >> pass.framesPerSecond;
        passes.push_back(pass);
      }
      if (fields.bad() || passes.empty()) ADD_FAILURE() << name << ": unreadable " << line;
    }
    if (line.rfind("# Left counts the clip once more", 0) == 0) leftCountsLaterPasses = true;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Report r;
    char comma;
    fields >> r.nowMs >> comma >> r.leftMs >> comma >> r.fps >> comma >> r.frameMs >> comma >> r.stage;
    if (fields.fail()) ADD_FAILURE() << name << ": unreadable line " << line;
    const auto pass = std::find_if(passes.begin(), passes.end(), [&](const PassWork& p) { return p.stage == r.stage; });
    if (pass != passes.end()) {
      const size_t index = static_cast<size_t>(pass - passes.begin());
      if (leftCountsLaterPasses) r.leftMs -= static_cast<double>(passes.size() - 1 - index) * clipMs;
      r.laterMs = LaterPassesMs(passes, index, clipMs);
    }
    reports.push_back(r);
  }
  return reports;
}

// When the recorded run ended: its "# The run ended ... at <ms> ms." line, else below 0.
double RecordedEnd(const std::string& name) {
  std::ifstream in(std::string(ZENTIQ_TEST_DATA_DIR) + "/remaining-time/" + name);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("# The run ended", 0) == 0) return std::atof(line.c_str() + line.find(" at ") + 4);
  return -1;
}

// The frame rate as a user judges it: the reports' rates over the last 20 s of the pass, each
// standing until the next report (one frame's rate jitters by half on a loaded machine).
std::vector<double> FrameRateOver20s(const std::vector<Report>& reports) {
  std::vector<double> rates(reports.size(), 0);
  for (size_t j = 0; j < reports.size(); ++j) {
    double weighted = 0, covered = 0, until = reports[j].nowMs;
    for (size_t i = j + 1; i-- > 0 && reports[i].stage == reports[j].stage && until > reports[j].nowMs - 20000;) {
      const double ms = until - std::max(reports[i].nowMs, reports[j].nowMs - 20000);
      if (reports[i].fps > 0.01) {
        weighted += reports[i].fps * ms;
        covered += ms;
      }
      until = reports[i].nowMs;
    }
    rates[j] = covered > 0 ? weighted / covered : 0;
  }
  return rates;
}

struct RecordedCase {
  const char* file;
  const char* what;
};

const RecordedCase kRecordedRuns[] = {
    {"sr-x4plus-160x90.csv", "a very slow pass whose frame rate the machine's load moved tenfold"},
    {"sr-x4fast-160x90.csv", "a slow pass near 0.25 fps"},
    {"sr-x4fast-64x36.csv", "a fast pass near 2 fps"},
    {"sr-fi-112x64.csv", "super-resolution, then frame interpolation"},
    {"sr-hdr-112x64.csv", "super-resolution, then SDR to HDR"},
    {"sr-fi-160x120.csv", "super-resolution, then frame interpolation taking as long"},
    {"sr-hdr-160x120.csv", "super-resolution, then SDR to HDR in seconds"},
    {"sr-x4fast-320x180-loaded.csv", "a pass whose speed fell by half, then trebled, its position the frames processed"},
};

// While the frame rate holds, the figure may rise only to mend a figure that was short: never
// to above the real time left (15 % and 2 s), the way a dip of a few seconds once lifted it.
TEST(RemainingTimeEstimate, RecordedRunsClimbOnlyTowardsTheTimeLeftWhileTheirFrameRateHolds) {
  for (const RecordedCase& c : kRecordedRuns) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const std::vector<Report> reports = RecordedRun(c.file);
    ASSERT_GT(reports.size(), 50u);
    // The runs recorded without their end ended at their last report, the file written moments later.
    const double recordedEndMs = RecordedEnd(c.file);
    const double endMs = recordedEndMs >= 0 ? recordedEndMs : reports.back().nowMs;
    const std::vector<double> shown = ShownTimes(reports);
    const std::vector<double> fps = FrameRateOver20s(reports);
    double steadyMs = 0;
    for (size_t begin = 0; begin < reports.size();) {
      size_t end = begin;
      while (end < reports.size() && reports[end].stage == reports[begin].stage) ++end;
      // From 20 s after the pass's first frame rate, while that rate stays within a fifth of its
      // mean since then, the figure shown never rises by more than a few seconds.
      size_t from = begin;
      while (from < end && fps[from] <= 0) ++from;
      const double settledMs = from < end ? reports[from].nowMs + 20000 : 0;
      while (from < end && reports[from].nowMs < settledMs) ++from;
      double sum = 0, lowest = 0, highest = 0, lowestShown = 0, worstRise = 0, worstAtMs = 0;
      for (size_t i = from; i < end; ++i) {
        sum += fps[i];
        lowest = i == from ? fps[i] : std::min(lowest, fps[i]);
        highest = i == from ? fps[i] : std::max(highest, fps[i]);
        const double mean = sum / static_cast<double>(i - from + 1);
        if (lowest < 0.8 * mean || highest > 1.2 * mean) break;
        lowestShown = i == from ? shown[i] : std::min(lowestShown, shown[i]);
        const double truth = endMs - reports[i].nowMs;
        if (shown[i] - lowestShown > worstRise && shown[i] > truth * 1.15 + 2000) {
          worstRise = shown[i] - lowestShown;
          worstAtMs = reports[i].nowMs;
        }
        steadyMs = std::max(steadyMs, reports[i].nowMs - reports[from].nowMs);
      }
      EXPECT_LE(worstRise, 3000) << "the figure rose by " << worstRise / 1000 << " s by " << worstAtMs / 1000
                                 << " s into the run, at a steady frame rate, to above the time left";
      begin = end;
    }
    EXPECT_GT(steadyMs, 10000) << "no steady stretch to judge";
  }
}

// Readings from 15 s into the run farther than 15 % (and 2 s, the writing after the last frame) from
// the real time left, with the first of them.
struct Misses {
  int count = 0, counted = 0;
  double firstAtMs = 0, firstShownMs = 0;
  double endMs = -1;  // when the run ended
};

Misses MissesOf(const std::string& file) {
  const double endMs = RecordedEnd(file);
  EXPECT_GT(endMs, 15000) << file << ": no end";
  const std::vector<Report> reports = RecordedRun(file);
  const std::vector<double> shown = ShownTimes(reports);
  Misses misses;
  misses.endMs = endMs;
  for (size_t i = 0; i < reports.size(); ++i) {
    const double truth = endMs - reports[i].nowMs;
    if (reports[i].nowMs < 15000) continue;
    ++misses.counted;
    if (std::abs(shown[i] - truth) <= 0.15 * truth + 2000) continue;
    if (misses.count++ == 0) misses.firstAtMs = reports[i].nowMs, misses.firstShownMs = shown[i];
  }
  return misses;
}

// Single passes at a steady pace, each with the moment its task finished: from 15 s into the run
// every figure is the real time left within 15 %.
TEST(RemainingTimeEstimate, RecordedSteadyRunsTellTheTimeLeftWithinFifteenPercent) {
  const RecordedCase cases[] = {
      {"sr-slow-160x120-steady.csv", "super-resolution whose first seconds went an eighth quicker"},
      {"fi-320x240-steady.csv", "frame interpolation to twice the rate"},
      {"hdr-640x360-steady.csv", "SDR to HDR, a 20 s clip"},
      {"sr-x2-320x240-quiet.csv", "super-resolution in the window whose first 25 s went a seventh quicker"},
  };
  for (const RecordedCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const Misses misses = MissesOf(c.file);
    EXPECT_EQ(misses.count, 0) << "first at " << misses.firstAtMs / 1000 << " s: " << misses.firstShownMs / 1000
                               << " s shown for " << (misses.endMs - misses.firstAtMs) / 1000 << " s left";
  }
}

// Runs of two passes at a steady pace: the second pass is guessed from its pixels before it begins,
// and measured once it runs. The costs guessed with were measured on other runs (single passes).
TEST(RemainingTimeEstimate, RecordedTwoPassRunsTellTheTimeLeftWithinFifteenPercent) {
  struct TwoPassCase {
    const char* file;
    const char* what;
    int allowedMisses;  // readings no guess from the first pass can make good
  };
  const TwoPassCase cases[] = {
      // The first figure of the super-resolution pass, from first seconds much quicker than the
      // rest, is 10 s short until that pass has clearly slowed; and the guess of the interpolation,
      // 2 s short of its 47 s, reaches 0 that much early: 9 readings of 335.
      {"sr-fi-160x120.csv", "super-resolution, then frame interpolation taking as long", 9},
      {"sr-hdr-160x120.csv", "super-resolution, then SDR to HDR in seconds", 0},
  };
  for (const TwoPassCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const Misses misses = MissesOf(c.file);
    std::printf("[ replayed ] %s: %d of %d readings after 15 s within 15 %%\n", c.file, misses.counted - misses.count,
                misses.counted);
    EXPECT_LE(misses.count, c.allowedMisses)
        << "first at " << misses.firstAtMs / 1000 << " s: " << misses.firstShownMs / 1000 << " s shown for "
        << (misses.endMs - misses.firstAtMs) / 1000 << " s left";
  }
}

// A run recorded in the window, held to at most allowedMisses of its readings after 15 s outside
// 15 % and 2 s of the time left.
void ExpectRecordedWindowRun(const char* file, int allowedMisses) {
  const Misses misses = MissesOf(file);
  std::printf("[ replayed ] %s: %d of %d readings after 15 s within 15 %%\n", file, misses.counted - misses.count,
              misses.counted);
  EXPECT_LE(misses.count, allowedMisses) << "first at " << misses.firstAtMs / 1000 << " s: "
                                         << misses.firstShownMs / 1000 << " s shown for "
                                         << (misses.endMs - misses.firstAtMs) / 1000 << " s left";
}

// A pass in the window whose speed the machine's load moved by a fifth both ways, which no figure
// can foretell: it is held to the 414 of its 557 readings after 15 s it tells within 15 % (the
// estimate it was recorded with told 352).
TEST(RemainingTimeEstimate, ARecordedWindowRunOnASharedMachineKeepsItsShare) {
  ExpectRecordedWindowRun("sr-x2-320x240-window.csv", 143);
}

// An interpolation pass in the window whose first seconds went slower than the rest (the models
// warming up, the encoder's first pictures held back): its first figure, 6 s high, must come down
// to the time left long before the pass ends, not count those seconds down to the last.
TEST(RemainingTimeEstimate, ARecordedWindowRunWithAHighFirstFigureComesDownToTheTimeLeft) {
  ExpectRecordedWindowRun("fi-320x240-window.csv", 0);
}

}  // namespace
