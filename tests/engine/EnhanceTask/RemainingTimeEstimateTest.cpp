// The time left of a run, from a sequence of progress reports, against the run's real end: shapes
// a user meets, and recorded runs of the real task on a busy and a quieter machine replayed, each
// held beside the plain estimate (the work left over the pace of the last 20 s, and the encoder's
// drain).

#include "EnhanceTask/RemainingTimeEstimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Report {
  double nowMs;
  double leftMs;  // of the pass under way
  int stage = 0;
  double laterMs = 0;  // the wall time given to the passes after it
  double drainMs = 0;  // one drain of the pass's encoder, as it reports it
};

// A new stage id begins a new pass, as the run says.
std::vector<double> ShownTimes(const std::vector<Report>& reports) {
  RemainingTimeEstimate estimate;
  std::vector<double> shown;
  for (size_t i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    if (i > 0 && r.stage != reports[i - 1].stage) estimate.NewPass();
    shown.push_back(estimate.Next(r.nowMs, r.leftMs, r.laterMs, r.drainMs));
  }
  return shown;
}

// The plain estimate: the pass's work left over its pace since the report at or before 20 s ago
// (its first, before 20 s), plus the later passes' time and the drain; below 0 while the position
// has not moved.
std::vector<double> PlainEstimates(const std::vector<Report>& reports) {
  std::vector<double> plain;
  size_t passBegin = 0;
  double lowest = 0;
  for (size_t i = 0; i < reports.size(); ++i) {
    if (i == 0 || reports[i].stage != reports[i - 1].stage) passBegin = i, lowest = reports[i].leftMs;
    lowest = std::min(lowest, std::max(0.0, reports[i].leftMs));
    size_t from = passBegin;
    while (from + 1 <= i && reports[from + 1].nowMs <= reports[i].nowMs - 20000) ++from;
    const double movedMs = reports[from].leftMs - lowest, wallMs = reports[i].nowMs - reports[from].nowMs;
    plain.push_back(movedMs > 0 && wallMs > 0 ? lowest / (movedMs / wallMs) + reports[i].laterMs + reports[i].drainMs
                                              : -1);
  }
  return plain;
}

// Readings from 15 s into the run within 15 % or 2 s of the real time left, of those.
struct Share {
  int good = 0, counted = 0;
  double firstMissAtMs = -1, firstMissShownMs = 0;
};

Share ShareWithin(const std::vector<Report>& reports, const std::vector<double>& shown, double endMs) {
  Share share;
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].nowMs < 15000) continue;
    const double truth = endMs - reports[i].nowMs;
    ++share.counted;
    if (shown[i] >= 0 && std::abs(shown[i] - truth) <= 0.15 * truth + 2000) {
      ++share.good;
    } else if (share.firstMissAtMs < 0) {
      share.firstMissAtMs = reports[i].nowMs;
      share.firstMissShownMs = shown[i];
    }
  }
  return share;
}

// Reports every 200 ms over 60 s of clip worked through at pace(now) timeline ms per wall ms, the
// position in steps of a 40 ms frame.
std::vector<Report> PacedReports(const std::function<double(double)>& pace, double tailMs = 0) {
  std::vector<Report> reports;
  double done = 0;
  double now = 200;
  for (; done < 60000; now += 200) {
    done = std::min(60000.0, done + 200 * pace(now));
    reports.push_back({now, 60000 - std::floor(done / 40) * 40});
  }
  for (double tail = 200; tail <= tailMs; tail += 200) reports.push_back({reports.back().nowMs + 200, 0});
  return reports;
}

// The shapes a user meets: from 15 s into the run every figure is the real time left within 15 %
// and 2 s, none is shown before the pace has held for a few seconds, and once shown there is always
// one.
TEST(RemainingTimeEstimate, EveryFigureAfter15sIsTheTimeLeftWithinFifteenPercent) {
  struct Shape {
    const char* name;
    std::function<double(double)> pace;
    double tailMs = 0;  // the writing after the last frame
  };
  const Shape shapes[] = {
      {"a steady pace", [](double) { return 0.5; }},
      {"a 3 s dip to a third of the speed", [](double now) { return now >= 30000 && now < 33000 ? 0.5 / 3 : 0.5; }},
      {"models that load for 4 s", [](double now) { return now < 4000 ? 0 : 0.5; }},
      {"the writing after the last frame", [](double) { return 0.5; }, 400},
      {"a first 40 s a tenth quicker", [](double now) { return now < 40000 ? 0.55 : 0.5; }},
      {"first 3 s at half the speed", [](double now) { return now < 3000 ? 0.25 : 0.5; }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::vector<Report> reports = PacedReports(shape.pace, shape.tailMs);
    const double endMs = reports.back().nowMs;
    const std::vector<double> shown = ShownTimes(reports);
    bool seen = false;
    for (size_t i = 0; i < reports.size(); ++i) {
      const double at = reports[i].nowMs;
      if (shown[i] < 0) {
        EXPECT_FALSE(seen) << "the figure went back to none at " << at / 1000 << " s";
        EXPECT_LT(at, 15000) << "no figure yet at " << at / 1000 << " s";
        continue;
      }
      EXPECT_TRUE(seen || at >= 5000) << "a first figure before the pace could have held";
      seen = true;
      const double truth = endMs - at;
      if (at >= 15000) {
        EXPECT_NEAR(shown[i], truth, 0.15 * truth + 2000) << "at " << at / 1000 << " s";
      }
    }
  }
}

// A pass that stalls (the machine's other work took its cores) says so: the figure rises while
// nothing moves instead of counting down to 0, and within 10 s of the end of a 12 s stall it is the
// time left within 15 % again (and a second, the last frames' steps).
TEST(RemainingTimeEstimate, AStallLiftsTheFigureAndItsEndIsFollowedWithin10s) {
  const std::vector<Report> reports =
      PacedReports([](double now) { return now >= 30000 && now < 42000 ? 0.0 : 0.5; });
  const double endMs = reports.back().nowMs;
  const std::vector<double> shown = ShownTimes(reports);
  double atStallStart = 0, atStallEnd = 0;
  for (size_t i = 0; i < reports.size(); ++i) {
    const double at = reports[i].nowMs, truth = endMs - at;
    if (at <= 30000) atStallStart = shown[i];
    if (at <= 42000) atStallEnd = shown[i];
    if (at >= 52000) {
      EXPECT_NEAR(shown[i], truth, 0.15 * truth + 1000) << "at " << at / 1000 << " s";
    }
  }
  EXPECT_GT(atStallEnd, atStallStart) << "12 s without a frame, and the figure counted down";
}

// An export whose encoder restarts every 5 s of the clip: at each point the position stops for the
// drain (drainMs of it the encoder's own, the rest its reopening) a few frames past the point, then
// makes up the frames made meanwhile; the encoder says its drain from the first one on, and the
// final flush takes as long as a wait at a point. From 15 s, once the drain is known, every figure
// is the time left within 15 % and 2 s: neither the 20 s window that holds one wait or two, nor a
// wait taken for a stall, nor the final flush counted on top of a pace that holds it moves it off.
TEST(RemainingTimeEstimate, TheEncodersRestartsAreCountedOnceEach) {
  struct Case {
    double pace;  // timeline ms per wall ms between the points
    double waitMs, drainMs;
  };
  for (const Case c : {Case{0.35, 3200, 2600}, Case{0.5, 2000, 1500}, Case{0.25, 4500, 3600}}) {
    SCOPED_TRACE(c.pace);
    std::vector<Report> reports;
    double now = 0, done = 0, drain = 0;
    reports.push_back({now, 30000});
    int point = 1;
    while (done < 30000) {
      now += 40 / c.pace;
      done += 40;
      if (done == point * 5000.0 + 200 && done < 30000) {
        // The stop, then 5 frames at a third of their time.
        for (double t = 100; t < c.waitMs; t += 100) reports.push_back({now + t, 30000 - done, 0, 0, drain});
        now += c.waitMs;
        drain = c.drainMs;
        for (int i = 0; i < 5; ++i) {
          reports.push_back({now, 30000 - done, 0, 0, drain});
          now += 40 / c.pace / 3;
          done += 40;
        }
        ++point;
      }
      reports.push_back({now, std::max(0.0, 30000 - done), 0, 0, drain});
    }
    // The final flush: the last frame stays reported, the encoder's figure counts down.
    reports.back().leftMs = 40;
    const double lastFrameMs = reports.back().nowMs;
    for (double t = 100; t < c.waitMs; t += 100)
      reports.push_back({lastFrameMs + t, 40, 0, 0, std::max(0.0, c.drainMs - t)});
    reports.push_back({lastFrameMs + c.waitMs, 0});
    const double endMs = reports.back().nowMs;
    const std::vector<double> shown = ShownTimes(reports);
    int good = 0, counted = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
      if (reports[i].nowMs < 15000 || reports[i].drainMs <= 0) continue;
      const double truth = endMs - reports[i].nowMs;
      ++counted;
      good += std::abs(shown[i] - truth) <= 0.15 * truth + 2000;
      if (std::abs(shown[i] - truth) > 0.15 * truth + 2000 && good + 1 == counted) {
        ADD_FAILURE() << "first miss at " << reports[i].nowMs / 1000 << " s: " << shown[i] / 1000 << " s shown for "
                      << truth / 1000 << " s left";
      }
    }
    EXPECT_GT(counted, 400);
    EXPECT_EQ(good, counted);
  }
}

TEST(RemainingTimeEstimate, AReportFromBehindMakesNoJump) {
  RemainingTimeEstimate estimate;
  EXPECT_LT(estimate.Next(0, 20000), 0) << "before the position moves, no figure";
  double shown = 0;
  for (double now = 400; now <= 10000; now += 400) shown = estimate.Next(now, 20000 - now * 0.1);
  ASSERT_GE(shown, 0);
  // The writer's last report of a pass rewinds the position to its start.
  const double rewound = estimate.Next(10400, 20000);
  EXPECT_NEAR(rewound, shown, 1000);
}

// Two passes over a 20 s clip, reported every 200 ms: the first takes 40 s, the second 30 s, guessed
// as guessMs before it begins. Once the second pass's own pace has held, the figure is its real time
// left within 15 %, however wrong the guess; until then it is the guess counted down, and never
// none again.
TEST(RemainingTimeEstimate, ALaterPassReplacesTheGuessOfItsTimeWithItsOwnPace) {
  for (const double guessMs : {30000.0, 5000.0, 90000.0}) {
    SCOPED_TRACE(guessMs);
    std::vector<Report> reports;
    for (double now = 200; now <= 40000; now += 200) reports.push_back({now, 20000 * (1 - now / 40000), 0, guessMs});
    for (double now = 40200; now <= 70000; now += 200)
      reports.push_back({now, 20000 * (1 - (now - 40000) / 30000), 1});
    const std::vector<double> shown = ShownTimes(reports);
    for (size_t i = 0; i < reports.size(); ++i) {
      const double at = reports[i].nowMs, truth = 70000 - at;
      if (at >= 15000) {
        EXPECT_GE(shown[i], 0) << "no figure at " << at / 1000 << " s";
      }
      if ((at >= 15000 && at < 40000 && guessMs == 30000) || at >= 50000) {
        EXPECT_NEAR(shown[i], truth, 0.15 * truth + 2000) << "at " << at / 1000 << " s";
      }
    }
  }
}

// ---- recorded runs -----------------------------------------------------------------------------

// Progress reports of real runs as the run's debug line "Time left: ..." logged them: "nowMs,leftMs,
// fps,frameMs,stage[,laterMs[,drainMs]]" a line (the encoder's frame rate is kept, no longer read).
// A run of several passes says them in a line "# Passes over <clip ms>: <stage>:<pixels>@<fps> ...",
// and the guess of the passes to come is made again from it, as the run would make it now; in the
// runs that counted them so, "# Left counts the clip once more for each pass to come." laterMs
// holds the drain as well, which goes apart; a run recorded before the drains were timed on their
// own ("# Recorded before the restarts' drains were timed ...") has figures no run reports now, and
// is replayed without them. The run's end: its "# The run ended ... at <ms> ms." line; a slowdown
// made while it ran: "# A slowdown from <ms> ms to <ms> ms".
struct RecordedRun {
  std::vector<Report> reports;
  double endMs = -1;
  double slowdownEndMs = -1;
};

RecordedRun ReadRecordedRun(const std::string& name) {
  std::ifstream in(std::string(ZENTIQ_TEST_DATA_DIR) + "/remaining-time/" + name);
  RecordedRun run;
  std::vector<PassWork> passes;
  double clipMs = 0;
  bool leftCountsLaterPasses = false;
  bool drainsUntimed = false;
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
    if (line.rfind("# Recorded before the restarts' drains were timed", 0) == 0) drainsUntimed = true;
    if (line.rfind("# The run ended", 0) == 0) run.endMs = std::atof(line.c_str() + line.find(" at ") + 4);
    if (line.rfind("# A slowdown from ", 0) == 0) run.slowdownEndMs = std::atof(line.c_str() + line.find(" to ") + 4);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Report r;
    double fps, frameMs;
    char comma;
    fields >> r.nowMs >> comma >> r.leftMs >> comma >> fps >> comma >> frameMs >> comma >> r.stage;
    if (fields.fail()) ADD_FAILURE() << name << ": unreadable line " << line;
    if (!(fields >> comma >> r.laterMs)) r.laterMs = 0;
    if (fields >> comma >> r.drainMs) {
      r.drainMs = std::clamp(r.drainMs, 0.0, 60000.0);  // as the run bounds it
      r.laterMs = std::max(0.0, r.laterMs - r.drainMs);
      if (drainsUntimed) r.drainMs = 0;
    } else {
      r.drainMs = 0;
    }
    const auto pass = std::find_if(passes.begin(), passes.end(), [&](const PassWork& p) { return p.stage == r.stage; });
    if (pass != passes.end()) {
      const size_t index = static_cast<size_t>(pass - passes.begin());
      if (leftCountsLaterPasses) r.leftMs -= static_cast<double>(passes.size() - 1 - index) * clipMs;
    }
    run.reports.push_back(r);
  }
  // The runs recorded without their end ended at their last report, the file written moments later.
  if (run.endMs < 0 && !run.reports.empty()) run.endMs = run.reports.back().nowMs;
  // The passes to come take the wall time they took: the guess from their pixels holds on the
  // machine its costs were measured on only, and what is judged here is the pass under way.
  if (passes.size() > 1) {
    double nextPassFromMs = run.endMs;
    for (size_t i = run.reports.size(); i-- > 0;) {
      Report& r = run.reports[i];
      if (i + 1 < run.reports.size() && r.stage != run.reports[i + 1].stage) nextPassFromMs = run.reports[i + 1].nowMs;
      r.laterMs = run.endMs - nextPassFromMs;
    }
  }
  return run;
}

struct RecordedCase {
  const char* file;
  const char* what;
  double share;  // of the readings after 15 s within 15 % or 2 s, at least
  bool firstWithinAQuarter = true;
  bool backWithin10sOfTheSlowdownsEnd = true;
};

// Real tasks, each file saying its load: single passes of the shipped networks and of the tests'
// slow model, two runs of two passes, on a quieter machine and on a busy one (2 cores of a
// 15-core machine whose other work ran on those cores too, its load average at 45 to 160), and the
// "2cores" runs: 2 cores of their own while the machine's other cores were busy.
// Where the load moved the pace by a third within a minute no figure from the pace holds 90 % of
// the time; such a run keeps the share it reaches, and the plain estimate's at least.
const RecordedCase kRecordedRuns[] = {
    {"sr-slow-160x120-steady.csv", "super-resolution whose first seconds went an eighth quicker", 0.9},
    {"fi-320x240-steady.csv", "frame interpolation to twice the rate", 0.9},
    {"fi-320x240-window.csv", "interpolation in the window, its first seconds slower than the rest", 0.9},
    {"hdr-640x360-steady.csv", "SDR to HDR, a 20 s clip", 0.9},
    {"sr-x2-320x240-quiet.csv", "super-resolution in the window, its first 25 s a seventh quicker", 0.9},
    {"sr-fi-160x120.csv", "super-resolution, then frame interpolation taking as long", 0.9},
    {"sr-hdr-160x120.csv", "super-resolution, then SDR to HDR in seconds", 0.9},
    {"sr-x2-320x240-window.csv", "super-resolution whose speed the machine's load moved by a fifth both ways", 0.9},
    {"sr-x4fast-320x180-loaded.csv", "a pass whose speed fell by half, then trebled", 0.5, false},
    {"sr-x2-320x240-busy.csv", "super-resolution at 0.1 to 0.2 fps on the busy machine", 0.25, false},
    // Replayed without its drain figures (see its head), as the plain estimate is.
    {"hdr-640x360-busy.csv", "SDR to HDR on the busy machine, its pace moved by a third", 0.36, false},
    {"hdr-640x360-busy-again.csv", "SDR to HDR on the busy machine, its drains timed on their own", 0.25, false},
    {"fi-320x240-busy.csv", "interpolation on the busy machine, its load doubled meanwhile", 0.2, false},
    {"fi-320x240-busy-again.csv", "interpolation on the busy machine, a 10 s clip", 0.5},
    {"hdr-640x360-resumed.csv", "SDR to HDR on the busy machine, started again after a stop 15 s in", 0.5, false},
    // Past the load's end its restarts' drains stall it 5 s every 20 s: 20 s windows with one and
    // without one differ by a fifth, for 44 s.
    {"hdr-640x360-rising.csv", "SDR to HDR on the busy machine, 6 threads more on its cores for its first 25 s", 0.3,
     false, false},
    {"hdr-640x360-slowdown.csv", "SDR to HDR on the busy machine, 6 threads more on its cores for 12 s", 0.25, false},
    {"hdr-1280x720-2cores.csv", "SDR to HDR at 1280x720, a restart point every 15 s of the run", 0.9},
    {"hdr-1280x720-2cores-again.csv", "SDR to HDR at 1280x720 once more", 0.9},
    {"fi-320x240-2cores.csv", "interpolation from 25 to 50 fps", 0.9},
    {"fi-640x360-2cores.csv", "interpolation from 30 to 60 fps at 640x360", 0.9},
    {"sr-x2-320x240-2cores.csv", "super-resolution x2 at 0.6 fps", 0.9},
    // Its first point's drain began at 14 s: the first figure, there, has no drains.
    {"hdr-1280x720-2cores-resumed.csv", "SDR to HDR, started again after a stop 15 s in", 0.9, false},
    // Its pace rose by a seventh over the run, the machine's other load moving.
    {"hdr-1280x720-2cores-resumed-again.csv", "SDR to HDR, started again after a stop once more", 0.79},
    // The first point's drain came at 18 s, after the first figure: that figure has no drains.
    {"hdr-1280x720-2cores-slowdown-again.csv", "SDR to HDR, 6 threads more on its cores for 12 s", 0.9, false},
    {"hdr-1280x720-2cores-live.csv", "SDR to HDR, the row's own figures", 0.9},
    {"hdr-1280x720-2cores-live-slowdown.csv", "SDR to HDR, the row's own figures, 6 threads more for 12 s", 0.9},
    // The 12 s of the slowdown itself miss: nothing in the pace says it will end.
    {"hdr-1280x720-2cores-slowdown-third.csv", "SDR to HDR, 6 threads more on its cores for 12 s, a third time", 0.79},
    // Its pace stayed a third lower for 20 s after the slowdown's end, where nothing can follow it.
    {"hdr-1280x720-2cores-slowdown.csv", "SDR to HDR, 6 threads more on its cores for 12 s, and slow after", 0.68,
     false, false},
    // Its pace rose from 0.2 to 0.35 over the run: no pace of the last 20 s holds.
    {"hdr-1280x720-2cores-speeding.csv", "SDR to HDR whose pace nearly doubled over the run", 0.38},
    // Until the load ends at 25 s no figure from the pace knows it will: those 10 s of readings miss.
    {"hdr-1280x720-2cores-rising.csv", "SDR to HDR, 6 threads more on its cores for its first 25 s", 0.85, true,
     false},
    {"hdr-1280x720-2cores-rising-again.csv", "SDR to HDR, 6 threads more on its cores for its first 25 s again", 0.79,
     false, false},
    // Recorded after the rule was settled and looked at only to try a rule that did better on the
    // runs above: it did worse on these, and was not taken.
    {"fi-640x360-2cores-fresh.csv", "interpolation from 30 to 60 fps at 640x360, afresh", 0.9},
    {"hdr-1280x720-2cores-fresh-resumed.csv", "SDR to HDR, started again after a stop 15 s in, afresh", 0.9},
    // The first figure came at 14 s while the load was on, and the pace after it was half again as quick.
    {"hdr-1280x720-2cores-fresh-rising.csv", "SDR to HDR, 6 threads more for its first 25 s, afresh", 0.88, false},
    // Its first figure (14 s) and the next 6 s came while the pace still fell from its start.
    {"hdr-1280x720-2cores-fresh.csv", "SDR to HDR at 1280x720, afresh", 0.83},
    // The 12 s of the slowdown miss, and its pace stayed lower for a while after.
    {"hdr-1280x720-2cores-fresh-slowdown.csv", "SDR to HDR, 6 threads more for 12 s, afresh", 0.77, true, false},
};

// Every recorded run: its share of readings within 15 % or 2 s, never fewer than the plain
// estimate's; the first figure within a quarter of the time left; within 15 % again at most 10 s
// after a slowdown ends.
TEST(RemainingTimeEstimate, RecordedRunsTellTheTimeLeftAsWellAsThePlainEstimateAtLeast) {
  std::vector<std::string> listed;
  for (const RecordedCase& c : kRecordedRuns) {
    listed.emplace_back(c.file);
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const RecordedRun run = ReadRecordedRun(c.file);
    ASSERT_GT(run.reports.size(), 50u);
    const std::vector<double> shown = ShownTimes(run.reports);
    const Share share = ShareWithin(run.reports, shown, run.endMs);
    const Share plain = ShareWithin(run.reports, PlainEstimates(run.reports), run.endMs);
    std::printf("[ replayed ] %-34s %4d of %4d readings after 15 s within 15 %% or 2 s (plain estimate %4d)\n", c.file,
                share.good, share.counted, plain.good);
    EXPECT_GE(share.good, c.share * share.counted)
        << "first miss at " << share.firstMissAtMs / 1000 << " s: " << share.firstMissShownMs / 1000 << " s shown for "
        << (run.endMs - share.firstMissAtMs) / 1000 << " s left";
    // Give or take 1 % of the readings: a figure a few tenths of a second from the edge of 15 % falls
    // on either side of it.
    EXPECT_GE(share.good, plain.good - 0.01 * share.counted) << "the plain estimate does better";
    const auto first = std::find_if(shown.begin(), shown.end(), [](double ms) { return ms >= 0; });
    ASSERT_NE(first, shown.end());
    const size_t i = static_cast<size_t>(first - shown.begin());
    const double truth = run.endMs - run.reports[i].nowMs;
    if (c.firstWithinAQuarter) {
      EXPECT_NEAR(*first, truth, 0.25 * truth) << "the first figure, at " << run.reports[i].nowMs / 1000 << " s";
    }
    if (run.slowdownEndMs >= 0 && c.backWithin10sOfTheSlowdownsEnd) {
      double lastMissMs = run.slowdownEndMs;
      for (size_t k = 0; k < run.reports.size(); ++k) {
        const double at = run.reports[k].nowMs, left = run.endMs - at;
        if (at > run.slowdownEndMs && std::abs(shown[k] - left) > 0.15 * left + 2000) lastMissMs = at;
      }
      EXPECT_LE(lastMissMs - run.slowdownEndMs, 10000) << "still beyond 15 % that long after the slowdown ended";
    }
  }
  // And none is left out.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZENTIQ_TEST_DATA_DIR) + "/remaining-time"))
    EXPECT_NE(std::find(listed.begin(), listed.end(), entry.path().filename().string()), listed.end())
        << entry.path() << " is not replayed";
}

}  // namespace
