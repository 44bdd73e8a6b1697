#include "Decoder/FrontEnd/PairGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

const double kNtsc = 30000.0 / 1001, kFilm = 24000.0 / 1001, kNtsc60 = 60000.0 / 1001;

// A pass of the merger as it runs frame by frame from its start: each output time is paired with
// the source frame at or before it (a frame less than 1 ms after it counts as before), and the
// offset into a pair is the smallest one met so far.
struct SteppedPass {
  double frameMs;
  double offset = -1.0;
  // The fraction of output time t into its pair, whose first frame it gives.
  double Place(double t, double& first) {
    first = std::floor((t + 1.0 + 1e-9) / frameMs) * frameMs;
    const double into = std::clamp(t - first, 0.0, frameMs);
    if (offset < 0 || into < offset) offset = into;
    return std::clamp(into - offset, 0.0, frameMs) / frameMs;
  }
};

struct GridCase {
  const char* name;
  double sourceRate;
  double outputRate;
  double startNearMs;  // the pass starts at the first output time from here on
};

const GridCase kGridCases[] = {
    {"29.97 to 60 from the first frame", kNtsc, 60, 0},
    {"29.97 to 60 from between two frames", kNtsc, 60, 1234},
    {"23.976 to 60 from the first frame", kFilm, 60, 0},
    {"23.976 to 60 from between two frames", kFilm, 60, 1234},
    {"29.97 to 50", kNtsc, 50, 777},
    {"23.976 to 50", kFilm, 50, 777},
    {"30 to 60", 30, 60, 1234},
    {"30 to 50", 30, 50, 1234},
    {"59.94 to 60", kNtsc60, 60, 1234},
    {"59.94 to 50", kNtsc60, 50, 1234},
    {"29.97 slowed twice", kNtsc, 2 * kNtsc, 1234},
    {"23.976 slowed four times", kFilm, 4 * kFilm, 1234},
    {"59.94 slowed four times", kNtsc60, 4 * kNtsc60, 1234},
};

}  // namespace

// Where each output time lies in its pair, asked of the grid at that time alone, is where the pass
// that ran from its start put it, at every output time of two and a half cycles of the grid
// against the frames (2500 output frames at 29.97 to 60): from a start on a frame and from one
// between two, at the rates the window converts between.
TEST(PairGridTest, EachOutputTimeIsPlacedAsThePassFromItsStartPlacedIt) {
  for (const GridCase& c : kGridCases) {
    SCOPED_TRACE(c.name);
    const double step = 1000.0 / c.outputRate;
    const long long first = static_cast<long long>(std::ceil(c.startNearMs / step - 1e-9));
    const PairGrid grid = PairGrid::Make(c.outputRate, c.sourceRate, static_cast<double>(first) * step);
    ASSERT_TRUE(grid.Valid());
    SteppedPass pass{1000.0 / c.sourceRate};
    const long long frames = std::max<long long>(50, 5 * grid.Cycle() / 2);
    int misplaced = 0;
    for (long long n = first; n < first + frames; ++n) {
      const double t = step * static_cast<double>(n);
      double pairStart = 0;
      const double expected = pass.Place(t, pairStart);
      if (std::fabs(grid.Fraction(t, pairStart) - expected) > 1e-9 && ++misplaced <= 3) {
        ADD_FAILURE() << "output frame " << n << " (" << t << " ms): " << grid.Fraction(t, pairStart)
                      << " into its pair, the pass put it at " << expected;
      }
    }
    EXPECT_EQ(misplaced, 0);
  }
}

// Counted in whole units, the grid places an output time ten hours in exactly where it placed the
// one whole cycles earlier: no drift of the 1001-based rates over a long clip.
TEST(PairGridTest, APlaceTenHoursInIsThePlaceWholeCyclesBefore) {
  for (const GridCase& c : kGridCases) {
    SCOPED_TRACE(c.name);
    const double step = 1000.0 / c.outputRate, frame = 1000.0 / c.sourceRate;
    const PairGrid grid = PairGrid::Make(c.outputRate, c.sourceRate, 0.0);
    ASSERT_TRUE(grid.Valid());
    const long long later = static_cast<long long>(36e6 / (static_cast<double>(grid.Cycle()) * step)) * grid.Cycle();
    // A cycle of output frames spans whole source frames.
    const long long frames = grid.Cycle() * grid.StepUnits() / grid.SpanUnits();
    ASSERT_EQ(frames * grid.SpanUnits(), grid.Cycle() * grid.StepUnits());
    const long long laterFrames = later / grid.Cycle() * frames;
    for (long long n = grid.Cycle(); n < 2 * grid.Cycle(); ++n) {
      const double t = step * static_cast<double>(n);
      const auto k = static_cast<long long>(std::floor((t + 1.0 + 1e-9) / frame));
      const double at = grid.Fraction(t, static_cast<double>(k) * frame);
      const double tenHoursOn = grid.Fraction(step * static_cast<double>(n + later),
                                              static_cast<double>(k + laterFrames) * frame);
      ASSERT_EQ(at, tenHoursOn) << "output frame " << n;
    }
  }
}

// Rates reach the merger as doubles: the 1001-based ones are their exact fractions again, with the
// cycles they have against the output grid; a pair is a step of the lattice when it spans one
// source frame within a frame time's tolerance; a rate that is none gives no grid.
TEST(PairGridTest, RatesAreTheirExactFractions) {
  struct Case {
    double outputRate, sourceRate;
    long long unitsPerMs, step, span, cycle;
  } cases[] = {
      {60, kNtsc, 30, 500, 1001, 1001},
      {60, kFilm, 24, 400, 1001, 1001},
      {50, kNtsc60, 60, 1200, 1001, 1001},
      {2 * kNtsc, kNtsc, 60, 1001, 2002, 2},
      {60, 24, 3, 50, 125, 5},
      {60, 29.97, 2997, 49950, 100000, 2000},  // a stream that says 2997/100
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceRate) + " to " + std::to_string(c.outputRate));
    const PairGrid grid = PairGrid::Make(c.outputRate, c.sourceRate, 0.0);
    ASSERT_TRUE(grid.Valid());
    EXPECT_EQ(grid.UnitsPerMs(), c.unitsPerMs);
    EXPECT_EQ(grid.StepUnits(), c.step);
    EXPECT_EQ(grid.SpanUnits(), c.span);
    EXPECT_EQ(grid.Cycle(), c.cycle);
  }
  const PairGrid grid = PairGrid::Make(60, kNtsc, 0.0);
  for (const auto& [span, step] : {std::pair{1001.0 / 30, true}, std::pair{1001.0 / 30 + 0.9, true},
                                   std::pair{1001.0 / 30 - 0.9, true}, std::pair{1001.0 / 30 + 1.1, false},
                                   std::pair{2002.0 / 30, false}}) {
    EXPECT_EQ(grid.IsLatticeStep(span), step) << span << " ms";
  }
  const std::pair<double, double> refused[] = {{0.0, kNtsc}, {60.0, -25.0}, {60.0, NAN}, {INFINITY, 25.0}};
  for (const auto& [output, source] : refused) {
    EXPECT_FALSE(PairGrid::Make(output, source, 0.0).Valid()) << source << " to " << output;
  }
}
