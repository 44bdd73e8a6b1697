// The speed curve's model, JSON and time conversions.
#include "Attribute/BlockAttribute/BlockCurveSpeed.h"

#include <gtest/gtest.h>

#include <sstream>

#include "BlockTestUtil.h"

using namespace blocktest;

namespace {

struct BlockCurveSpeedP {
  double time;
  double speedL;
  double speedR;
  double weight = 1.0 / 3.0;
  bool stuck = false;
};

std::string CurveJson(double duration, const std::vector<BlockCurveSpeedP>& points, double baseSpeed = 1.0) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(17);
  out << "{\"framedur\":100.0,\"duration\":" << duration << ",\"baseSpeed\":" << baseSpeed << ",\"points\":[";
  for (size_t i = 0; i < points.size(); ++i) {
    const BlockCurveSpeedP& p = points[i];
    out << (i ? "," : "") << "{\"sourceFileTime\":" << p.time << ",\"weight\":" << p.weight
        << ",\"stuck\":" << (p.stuck ? "true" : "false") << ",\"speedL\":" << p.speedL << ",\"speedR\":" << p.speedR
        << ",\"curveTime\":-1.0}";
  }
  out << "]}";
  return out.str();
}

// Gives the block's curve these points and rebuilds the block's segments over it.
void BlockCurveSpeedSetCurve(TestBlock& block, const std::vector<BlockCurveSpeedP>& points, double baseSpeed = 1.0) {
  block.curve()->Unserialize(*Parse(CurveJson(block.duration->GetDefaultDuration().Value(), points, baseSpeed)));
  block.duration->RefreshSegments(true);
}

std::vector<double> BlockCurveSpeedTimes(const BlockCurveSpeed& curve) {
  std::vector<double> times;
  for (auto it = curve.GetPointMap().begin(); !it.isEnd(); ++it) times.push_back(it.key().Value());
  return times;
}

std::string CurveText(BlockCurveSpeed& curve) {
  rapidjson::Document doc;
  rapidjson::Value value = curve.Serialize(doc);
  return blocktest::ToText(value);
}

}  // namespace

TEST(BlockCurveSpeedTest, NewCurveIsOneConstantSegmentAtNormalSpeed) {
  TestBlock block(10000.0, true);
  auto curve = block.curve();
  EXPECT_EQ(BlockCurveSpeedTimes(*curve), (std::vector<double>{0.0, 10000.0}));
  EXPECT_DOUBLE_EQ(curve->GetPointMap().begin().value()->curveTime.Value(), 0.0);
  EXPECT_DOUBLE_EQ(curve->GetPointMap().rbegin().value()->curveTime.Value(), 10000.0);
  ASSERT_EQ(curve->GetSegmentsBySource().size(), 1u);
  const BlockCurveSegment& segment = *curve->GetSegmentsBySource().begin().value();
  EXPECT_TRUE(segment.IsConstantSpeed());
  EXPECT_TRUE(segment.source2curve.empty());
  EXPECT_FALSE(curve->IsSpeedChanged());
  EXPECT_DOUBLE_EQ(curve->GetFrameDuration().Value(), 100.0);
  curve->AssignBaseSpeed(2.0);
  EXPECT_TRUE(curve->IsSpeedChanged());
}

TEST(BlockCurveSpeedTest, CurveTimesFollowTheMeanSpeedOfEachSpan) {
  TestBlock block(1000.0, true);
  BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {1000.0, 3.0, 1.0}});
  EXPECT_DOUBLE_EQ(block.curve()->GetPointMap().rbegin().value()->curveTime.Value(), 500.0);
}

TEST(BlockCurveSpeedTest, RampedSegmentsRecordEveryTenthStep) {
  struct Case {
    double sourceEnd;
    double step;
    std::vector<double> samples;
  };
  const std::vector<Case> cases = {
      {6000.0, 100.0, {0.0, 1000.0, 2000.0, 3000.0}},
      {90000.0, 600.0, {0.0, 6000.0, 12000.0, 18000.0, 24000.0, 30000.0, 36000.0, 42000.0, 48000.0, 54000.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sourceEnd);
    TestBlock block(c.sourceEnd, true);
    BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {c.sourceEnd, 2.0, 1.0}});
    const BlockCurveSegment& segment = *block.curve()->GetSegmentsBySource().begin().value();
    EXPECT_DOUBLE_EQ(segment.step.Value(), c.step);
    std::vector<double> samples;
    for (const auto& [curveTime, source] : segment.curve2source) samples.push_back(curveTime.Value());
    ASSERT_EQ(samples.size(), c.samples.size());
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(samples[i], c.samples[i], 1e-6);
    EXPECT_NEAR(segment.ratio.Value(), 1.0, 0.02);
  }
}

TEST(BlockCurveSpeedTest, JsonRoundTripReproducesPointsAndSegments) {
  TestBlock block(10000.0, true);
  BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {4000.0, 2.0, 0.5, 0.25, true}, {10000.0, 1.5, 1.0}}, 1.25);
  const std::string saved = CurveText(*block.curve());
  TestBlock copy(10000.0, true);
  copy.curve()->Unserialize(*Parse(saved));
  EXPECT_EQ(CurveText(*copy.curve()), saved);
  EXPECT_DOUBLE_EQ(copy.curve()->GetSegmentsBySource().rbegin().value()->curveEnd.Value(),
                   block.curve()->GetSegmentsBySource().rbegin().value()->curveEnd.Value());
}

TEST(BlockCurveSpeedTest, UnserializeKeepsThePointsWhenAPointIsIncomplete) {
  TestBlock block(10000.0, true);
  auto doc = Parse(CurveJson(20000.0, {{0.0, 1.0, 1.0}, {5000.0, 2.0, 2.0}}, 3.0));
  (*doc)["framedur"].SetDouble(40.0);
  (*doc)["points"][1].RemoveMember("stuck");
  block.curve()->Unserialize(*doc);
  EXPECT_DOUBLE_EQ(block.curve()->GetFrameDuration().Value(), 40.0);
  EXPECT_DOUBLE_EQ(block.curve()->GetDuration().Value(), 20000.0);
  EXPECT_DOUBLE_EQ(block.curve()->GetBaseSpeed().Value(), 3.0);
  EXPECT_EQ(BlockCurveSpeedTimes(*block.curve()), (std::vector<double>{0.0, 10000.0}));
}

TEST(BlockCurveSpeedTest, TwoStoredPointsOnOneMicrosecondKeepTheFirst) {
  TestBlock block(10000.0, true);
  BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {5000.0, 2.0, 2.0}, {5000.0004, 3.0, 3.0}, {10000.0, 1.0, 1.0}});
  EXPECT_EQ(BlockCurveSpeedTimes(*block.curve()), (std::vector<double>{0.0, 5000.0, 10000.0}));
  EXPECT_DOUBLE_EQ(block.curve()->GetPointAt(TimeKey(5000.0)).speedL.Value(), 2.0);
}

TEST(BlockCurveSpeedTest, UnserializeRefusesACurveThatWouldStopTheConversions) {
  struct Case {
    const char* name;
    std::string json;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"one point", CurveJson(10000.0, {{0.0, 1.0, 1.0}}), "BlockCurveSpeed Unserialize: fewer than two points."},
      {"no points", CurveJson(10000.0, {}), "BlockCurveSpeed Unserialize: fewer than two points."},
      {"a speed of 0", CurveJson(10000.0, {{0.0, 1.0, 0.0}, {10000.0, 1.0, 1.0}}),
       "BlockCurveSpeed Unserialize: wrong point values."},
      {"a negative speed", CurveJson(10000.0, {{0.0, 1.0, 1.0}, {10000.0, -2.0, 1.0}}),
       "BlockCurveSpeed Unserialize: wrong point values."},
      {"a weight above 1", CurveJson(10000.0, {{0.0, 1.0, 1.0, 1.5}, {10000.0, 1.0, 1.0}}),
       "BlockCurveSpeed Unserialize: wrong point values."},
      {"a negative time", CurveJson(10000.0, {{-5.0, 1.0, 1.0}, {10000.0, 1.0, 1.0}}),
       "BlockCurveSpeed Unserialize: wrong point values."},
      {"a base speed of 0", CurveJson(10000.0, {{0.0, 1.0, 1.0}, {10000.0, 1.0, 1.0}}, 0.0),
       "BlockCurveSpeed Unserialize: wrong curve values."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestBlock block(10000.0, true);
    BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {6000.0, 2.0, 2.0}, {10000.0, 1.0, 1.0}}, 1.5);
    const std::string before = CurveText(*block.curve());
    try {
      block.curve()->Unserialize(*Parse(c.json));
      ADD_FAILURE() << "no exception";
    } catch (const SerializationException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(CurveText(*block.curve()), before);
  }
}

TEST(BlockCurveSpeedTest, CopyAndCloneAreDeep) {
  TestBlock block(10000.0, true);
  BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {6000.0, 2.0, 2.0}, {10000.0, 1.0, 1.0}}, 1.5);
  auto clone = block.curve()->Clone();
  EXPECT_EQ(CurveText(*clone), CurveText(*block.curve()));
  EXPECT_NE(clone->GetPointMap().begin().value(), block.curve()->GetPointMap().begin().value());
  TestBlock other(10000.0, true);
  other.curve()->Copy(block.curve());
  EXPECT_EQ(CurveText(*other.curve()), CurveText(*block.curve()));
  EXPECT_NEAR(other.curve()->SourceFileTimeToCurveTime(TimeKey(7000.0)).Value(),
              block.curve()->SourceFileTimeToCurveTime(TimeKey(7000.0)).Value(), 1e-9);
}

TEST(BlockCurveSpeedTest, ANormalSpeedCurveIsTheIdentityAndTheBaseSpeedScalesBlockTime) {
  TestBlock block(10000.0, true);
  auto curve = block.curve();
  for (double t : {0.0, 250.0, 9999.0, 10000.0}) {
    EXPECT_DOUBLE_EQ(curve->SourceFileTimeToCurveTime(TimeKey(t)).Value(), t);
    EXPECT_DOUBLE_EQ(curve->CurveTimeToSourceFileTime(TimeKey(t)).Value(), t);
    EXPECT_DOUBLE_EQ(curve->SourceFileTimeToBlockTime(TimeKey(t)).Value(), t);
  }
  curve->AssignBaseSpeed(2.0);
  EXPECT_DOUBLE_EQ(curve->SourceFileTimeToBlockTime(TimeKey(8000.0)).Value(), 4000.0);
  EXPECT_DOUBLE_EQ(curve->BlockTimeToSourceFileTime(TimeKey(4000.0)).Value(), 8000.0);
  // Past the last point the source plays at speed 1.
  EXPECT_DOUBLE_EQ(curve->SourceFileTimeToCurveTime(TimeKey(10500.0)).Value(), 10500.0);
}

TEST(BlockCurveSpeedTest, ConversionsThroughARampInvertEachOther) {
  TestBlock block(12000.0, true);
  BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {6000.0, 2.0, 0.5}, {10000.0, 3.0, 1.0}});
  auto curve = block.curve();
  EXPECT_DOUBLE_EQ(curve->SourceFileTimeToCurveTime(TimeKey(6000.0)).Value(), 4000.0);
  const double lastCurveEnd = curve->GetSegmentsBySource().rbegin().value()->curveEnd.Value();
  EXPECT_DOUBLE_EQ(curve->SourceFileTimeToCurveTime(TimeKey(11000.0)).Value(), lastCurveEnd + 1000.0);
  EXPECT_DOUBLE_EQ(curve->CurveTimeToSourceFileTime(TimeKey(lastCurveEnd + 1000.0)).Value(), 11000.0);
  double previous = -1.0;
  for (double s = 0.0; s <= 10000.0; s += 137.0) {
    SCOPED_TRACE(s);
    double c = curve->SourceFileTimeToCurveTime(TimeKey(s)).Value();
    EXPECT_GT(c, previous);
    previous = c;
    EXPECT_NEAR(curve->CurveTimeToSourceFileTime(TimeKey(c)).Value(), s, TimeKey::kEpsilon);
  }
}

TEST(BlockCurveSpeedTest, AnchoredTimesKeepTheirFractionOfTheirSegment) {
  TestBlock block(10000.0, true);
  BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {5000.0, 1.0, 1.0}, {10000.0, 1.0, 1.0}});
  auto curve = block.curve();
  SpeedCSTime start = curve->ConvertToSpeedCSTime(TimeKey(5000.0));
  EXPECT_DOUBLE_EQ(start.spanStart.Value(), 5000.0);
  EXPECT_DOUBLE_EQ(start.ratio.Value(), 0.0);
  SpeedCSTime middle = curve->ConvertToSpeedCSTime(TimeKey(2500.0));
  EXPECT_DOUBLE_EQ(middle.ratio.Value(), 0.5);

  // Speeds of the first segment change: the position slides with them.
  BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {5000.0, 3.0, 1.0}, {10000.0, 1.0, 1.0}});
  const BlockCurveSegment& first = *curve->GetSegmentsBySource().begin().value();
  EXPECT_NEAR(curve->ConvertToSourceFileTime(middle).Value(),
              curve->CurveTimeToSourceFileTime(TimeKey(first.curveStart + first.CurvedDuration() * 0.5)).Value(), 1e-9);

  // At the end of the played range the segment that ends there is meant; outside it nothing.
  // The second segment plays 5000 ms of curve time.
  ASSERT_TRUE(block.duration->Trim(BlockSide::End, TimeKey(-5000.0)));
  ASSERT_NEAR(block.duration->GetValidSourceFileRange().end().Value(), 5000.0, 1e-9);
  SpeedCSTime end = curve->ConvertToSpeedCSTime(block.duration->GetValidSourceFileRange().end());
  EXPECT_DOUBLE_EQ(end.spanStart.Value(), 0.0);
  EXPECT_NEAR(end.ratio.Value(), 1.0, 1e-9);
  SpeedCSTime outside = curve->ConvertToSpeedCSTime(TimeKey(7000.0));
  EXPECT_DOUBLE_EQ(outside.spanStart.Value(), 7000.0);
  EXPECT_DOUBLE_EQ(outside.spanEnd.Value(), 7000.0);
  EXPECT_DOUBLE_EQ(outside.ratio.Value(), 0.0);
}

TEST(BlockCurveSpeedTest, DrawingASegmentGivesCountPlusOnePositions) {
  TestBlock block(10000.0, true);
  BlockCurveSpeedSetCurve(block, {{0.0, 1.0, 1.0}, {4000.0, 2.0, 2.0}, {10000.0, 1.0, 1.0}});
  auto positions = block.curve()->DrawingSegmentBezierCurve(TimeKey(4000.0), 4);
  ASSERT_EQ(positions.size(), 5u);
  EXPECT_DOUBLE_EQ(positions.front().x.Value(), 4000.0);
  EXPECT_DOUBLE_EQ(positions.front().y.Value(), 2.0);
  EXPECT_DOUBLE_EQ(positions.back().x.Value(), 10000.0);
  EXPECT_DOUBLE_EQ(positions.back().y.Value(), 1.0);
  EXPECT_TRUE(block.curve()->DrawingSegmentBezierCurve(TimeKey(4000.0), 0).empty());
}
