// Editing the speed curve: points, base speed, reset, cut and copied ranges; and the fixings
// that follow a drag.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "BlockTestUtil.h"

using namespace blocktest;

namespace {

// A curve point as the tests write it: its time in the source file in ms and the speeds on its
// left and right sides. Different speeds on the two sides make a jump at the point.
struct P {
  double time;
  double speedL;
  double speedR;
  bool stuck = false;
};

// Sets a curve by way of its saved form, so no undo command is involved. The frame duration and
// default duration are read from the block itself and go back unchanged. curveTime is written as
// 0.0 throughout, so the real curve times have to be worked out from the speeds.
void SetCurve(TestBlock& block, const std::vector<P>& points, double baseSpeed = 1.0) {
  std::ostringstream out;
  // The classic locale keeps the decimal point a dot, as JSON requires, and 17 digits let a double
  // come back exactly.
  out.imbue(std::locale::classic());
  out.precision(17);
  out << "{\"framedur\":" << block.curve()->GetFrameDuration().Value()
      << ",\"duration\":" << block.duration->GetDefaultDuration().Value() << ",\"baseSpeed\":" << baseSpeed
      << ",\"points\":[";
  for (size_t i = 0; i < points.size(); ++i) {
    const P& p = points[i];
    out << (i ? "," : "") << "{\"sourceFileTime\":" << p.time << ",\"weight\":0.3333333333333333,\"stuck\":"
        << (p.stuck ? "true" : "false") << ",\"speedL\":" << p.speedL << ",\"speedR\":" << p.speedR
        << ",\"curveTime\":0.0}";
  }
  out << "]}";
  block.curve()->Unserialize(*Parse(out.str()));
  // The curve was replaced directly, so the duration has to rebuild its segments before play times
  // and trims are taken from it.
  block.duration->RefreshSegments(true);
}

std::vector<double> Times(const BlockCurveSpeed& curve) {
  std::vector<double> times;
  for (auto it = curve.GetPointMap().begin(); !it.isEnd(); ++it) times.push_back(it.key().Value());
  return times;
}

// `time` must be the exact source time of an existing point, because the result of find is used
// without a check.
double CurveTimeAt(const BlockCurveSpeed& curve, double time) {
  return curve.GetPointMap().find(TimeKey(time)).value()->curveTime.Value();
}

}  // namespace

TEST(BlockCurveSpeedEditTest, PointsAtTheEdgesOfThePlayedRangeKeepTheTimingAroundThem) {
  TestBlock block(10000.0, true);
  // The mean speed of this ramp is (1 + 3) / 2 = 2, so 10000 ms of source last 5000 ms on the
  // curve. The checks below rely on that total.
  SetCurve(block, {{0.0, 1.0, 1.0}, {10000.0, 3.0, 1.0}});
  auto curve = block.curve();
  EXPECT_FALSE(curve->GetPointAt(TimeKey(4000.0)).IsValid());
  // Measured before the start is trimmed. The end trim takes a negative offset, the block time of
  // source time 8000 less this value.
  const double end = curve->SourceFileTimeToBlockTime(TimeKey(10000.0)).Value();
  ASSERT_TRUE(block.duration->Trim(BlockSide::Start, curve->SourceFileTimeToBlockTime(TimeKey(2000.0))));
  ASSERT_TRUE(block.duration->Trim(BlockSide::End, curve->SourceFileTimeToBlockTime(TimeKey(8000.0)) - end));

  // GetPoints adds points where the played range begins and ends, here 2000 and 8000. They are not
  // stored: the point map still holds just 0 and 10000, as the last check shows.
  auto points = curve->GetPoints();
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].sourceFileTime.Value(), 2000.0, 1e-6);
  EXPECT_NEAR(points[1].sourceFileTime.Value(), 8000.0, 1e-6);
  for (const auto& point : points) {
    SCOPED_TRACE(point.sourceFileTime.Value());
    // Each half around the new point, taken linear, lasts what it lasts now.
    const double s = point.sourceFileTime.Value();
    // A linear piece lasts its length divided by the mean of its two end speeds. The left piece
    // must therefore last c and the right one the remaining 5000 - c, which fixes speedL and
    // speedR of the added point.
    const double c = curve->SourceFileTimeToCurveTime(point.sourceFileTime).Value();
    EXPECT_NEAR(2.0 * s / (1.0 + point.speedL.Value()), c, 1e-6);
    EXPECT_NEAR(2.0 * (10000.0 - s) / (point.speedR.Value() + 3.0), 5000.0 - c, 1e-6);
  }
  EXPECT_EQ(Times(*curve), (std::vector<double>{0.0, 10000.0}));
}

TEST(BlockCurveSpeedEditTest, AddedPointsKeepTheCurveDurationOfTheirSegment) {
  TestBlock plain(10000.0, true);
  auto command = plain.curve()->AddPoint(TimeKey(4000.0), false);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetName(), "CopyBlockAttributeCmdSpeed Change");
  BlockCurveSpeedPoint added = plain.curve()->GetPointAt(TimeKey(4000.0));
  EXPECT_NEAR(added.speedL.Value(), 1.0, 1e-9);
  EXPECT_NEAR(added.speedR.Value(), 1.0, 1e-9);
  // At speed 1 the added point must also get speed 1 on both sides, and the curve time at the end
  // stays 10000. A new point may change the shape of its segment but not how long it lasts.
  EXPECT_NEAR(CurveTimeAt(*plain.curve(), 10000.0), 10000.0, 1e-9);
  command->Unexecute();
  EXPECT_EQ(Times(*plain.curve()), (std::vector<double>{0.0, 10000.0}));

  TestBlock ramp(10000.0, true);
  SetCurve(ramp, {{0.0, 1.0, 1.0}, {10000.0, 3.0, 1.0}});
  ASSERT_TRUE(ramp.curve()->AddPoint(TimeKey(5000.0), false));
  EXPECT_NEAR(CurveTimeAt(*ramp.curve(), 10000.0), 5000.0, 1e-9);
  // A source time holds one point at most, so adding a second one at 5000 is refused.
  EXPECT_FALSE(ramp.curve()->AddPoint(TimeKey(5000.0), false));
}

TEST(BlockCurveSpeedEditTest, StuckPointsRefuseCheckedNeighboursAndGoWithTheirNeighbour) {
  TestBlock block(10000.0, true);
  SetCurve(block, {{0.0, 1.0, 1.0}, {3000.0, 1.0, 1.0}, {6000.0, 1.0, 1.0, true}, {10000.0, 1.0, 1.0}});
  // With the check on, a point next to the stuck one at 6000 is refused; with it off, the same
  // place is accepted. CanAddPoint and AddPoint must agree on this.
  EXPECT_FALSE(block.curve()->CanAddPoint(TimeKey(5000.0), true));
  EXPECT_FALSE(block.curve()->AddPoint(TimeKey(5000.0), true));
  EXPECT_TRUE(block.curve()->CanAddPoint(TimeKey(5000.0), false));
  // The stuck point at 6000 goes together with its neighbour at 3000, which leaves the two end
  // points. Another removal at 3000 then finds nothing and returns no command.
  ASSERT_TRUE(block.curve()->RemovePoint(TimeKey(3000.0)));
  EXPECT_EQ(Times(*block.curve()), (std::vector<double>{0.0, 10000.0}));
  EXPECT_FALSE(block.curve()->RemovePoint(TimeKey(3000.0)));
}

TEST(BlockCurveSpeedEditTest, RemovingAnEdgePointPutsADefaultPointAtTheEdgeOfThePlayedRange) {
  TestBlock trimmed(10000.0, true);
  SetCurve(trimmed, {{0.0, 1.0, 1.0}, {5000.0, 1.0, 1.0}, {10000.0, 1.0, 1.0}});
  // The played range now starts at 1000, so the point at 0 lies outside it. Removing that point
  // puts a default one at 1000, and the curve still covers what is played.
  ASSERT_TRUE(trimmed.duration->Trim(BlockSide::Start, TimeKey(1000.0)));
  ASSERT_TRUE(trimmed.curve()->RemovePoint(TimeKey(0.0)));
  EXPECT_EQ(Times(*trimmed.curve()), (std::vector<double>{1000.0, 5000.0, 10000.0}));

  // At the very edge the point gives way to a default one; the curve keeps two points.
  TestBlock edge(10000.0, true);
  // The speed of 2 on the right side marks the old point. The times are the same before and after,
  // so the change of speedR from 2 to 1 is what proves the replacement.
  SetCurve(edge, {{0.0, 1.0, 2.0}, {10000.0, 1.0, 1.0}});
  ASSERT_TRUE(edge.curve()->RemovePoint(TimeKey(0.0)));
  EXPECT_EQ(Times(*edge.curve()), (std::vector<double>{0.0, 10000.0}));
  EXPECT_DOUBLE_EQ(edge.curve()->GetPointAt(TimeKey(0.0)).speedR.Value(), 1.0);
}

TEST(BlockCurveSpeedEditTest, BaseSpeedStretchesTheBlockAndUndoes) {
  TestBlock block(10000.0, true);
  // Forgets the reports from setting up, so that the single stretch found below comes from
  // SetBaseSpeed.
  block.video->Clear();
  auto command = block.curve()->SetBaseSpeed(2.0);
  ASSERT_TRUE(command);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 5000.0);
  ASSERT_EQ(block.video->stretches.size(), 1u);
  const auto& source = block.video->stretches[0].second.infos;
  ASSERT_EQ(source.size(), 1u);
  // The attribute is told the old end and the new length: 10000 ms of source at base speed 2 play
  // in 10000 / 2 = 5000 ms.
  EXPECT_DOUBLE_EQ(source[0].oldEnd.Value(), 10000.0);
  EXPECT_DOUBLE_EQ(source[0].newLength.Value(), 5000.0);
  command->Unexecute();
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 10000.0);
  EXPECT_DOUBLE_EQ(block.curve()->GetBaseSpeed().Value(), 1.0);
  // A base speed of zero would make the play time infinite, so it is refused.
  EXPECT_FALSE(block.curve()->SetBaseSpeed(0.0));
}

TEST(BlockCurveSpeedEditTest, ResetGoesBackToTwoPlainPointsAndKeepsTheBaseSpeed) {
  TestBlock block(10000.0, true);
  // A fresh curve already has its two plain points, so there is nothing to undo later and no
  // command is returned.
  EXPECT_FALSE(block.curve()->Reset());
  SetCurve(block, {{0.0, 1.0, 1.0}, {4000.0, 2.0, 2.0}, {10000.0, 1.0, 1.0}}, 1.5);
  ASSERT_TRUE(block.curve()->Reset());
  EXPECT_EQ(Times(*block.curve()), (std::vector<double>{0.0, 10000.0}));
  EXPECT_DOUBLE_EQ(block.curve()->GetBaseSpeed().Value(), 1.5);
  // The points are plain again, but the base speed of 1.5 still makes the block play at other than
  // normal speed.
  EXPECT_TRUE(block.duration->IsSpeedChanged());
}

TEST(BlockCurveSpeedEditTest, CutKeepsTheChosenSideAtNormalSpeedPastTheCut) {
  TestBlock block(10000.0, true);
  SetCurve(block, {{0.0, 1.0, 1.0}, {5000.0, 1.0, 1.0}, {10000.0, 1.0, 1.0}});
  // Side 0 keeps the part before the cut. The cut falls inside the segment from 0 to 5000, so a
  // point is made at 4000 and those at 5000 and 10000 are dropped.
  EXPECT_TRUE(block.curve()->Cut(TimeKey(4000.0), 0, false));
  EXPECT_EQ(Times(*block.curve()), (std::vector<double>{0.0, 4000.0}));
  EXPECT_DOUBLE_EQ(block.curve()->GetPointAt(TimeKey(4000.0)).speedR.Value(), 1.0);

  TestBlock single(10000.0, true);
  // A curve with just its two end points at normal speed reports success but keeps them at 0 and
  // 10000; no point appears at 4000.
  EXPECT_TRUE(single.curve()->Cut(TimeKey(4000.0), 1, false));
  EXPECT_EQ(Times(*single.curve()), (std::vector<double>{0.0, 10000.0}));
}

TEST(BlockCurveSpeedEditTest, CopyRangeStretchesTheRangeOverTheWholeCurve) {
  TestBlock source(10000.0, true);
  SetCurve(source, {{0.0, 1.0, 1.0}, {5000.0, 2.0, 2.0}, {10000.0, 1.0, 1.0}});
  TestBlock target(8000.0, true);
  // The 2000 ms taken from the source are spread over the target's 8000 ms, so the outermost
  // points must land on 0 and 8000.
  ASSERT_TRUE(target.curve()->CopyRange(source.curve(), TimeKey(1000.0), TimeKey(3000.0)));
  auto times = Times(*target.curve());
  ASSERT_GE(times.size(), 2u);
  EXPECT_NEAR(times.front(), 0.0, 1e-9);
  EXPECT_NEAR(times.back(), 8000.0, 1e-6);
  // The base speed makes the target play as long as the copied range: its curve time divided by
  // 2000. A curve time of 8000, for example, would give a base speed of 4 and a play time of 8000
  // / 4 = 2000 ms.
  EXPECT_NEAR(target.curve()->GetBaseSpeed().Value(),
              target.curve()->GetPointMap().rbegin().value()->curveTime.Value() / 2000.0, 1e-9);

  // An empty range has nothing to take over.
  const auto before = Times(*target.curve());
  const double speed = target.curve()->GetBaseSpeed().Value();
  EXPECT_FALSE(target.curve()->CopyRange(source.curve(), TimeKey(2000.0), TimeKey(2000.0)));
  // A range that ends before it starts is treated like an empty one. Both must leave the points
  // and the base speed as they were.
  EXPECT_FALSE(target.curve()->CopyRange(source.curve(), TimeKey(3000.0), TimeKey(2000.0)));
  EXPECT_EQ(Times(*target.curve()), before);
  EXPECT_DOUBLE_EQ(target.curve()->GetBaseSpeed().Value(), speed);
}

TEST(BlockCurveSpeedEditTest, ACurveWhoseBlockHasNoAttributeRefusesUndoableEdits) {
  // The last argument is the block attribute, here null. Edits that would return an undo command
  // are refused without it, and the curve stays unchanged.
  auto duration = std::dynamic_pointer_cast<BlockDuration>(BlockDuration::Create(TimeKey(10000.0), true, nullptr));
  EXPECT_FALSE(duration->GetCurveSpeed()->AddPoint(TimeKey(4000.0), false));
  EXPECT_FALSE(duration->GetCurveSpeed()->SetBaseSpeed(2.0));
  BlockCurveSpeedPoint point(TimeKey(0.0));
  EXPECT_FALSE(duration->GetCurveSpeed()->StartFixPoint(point, "drag"));
  EXPECT_EQ(Times(*duration->GetCurveSpeed()), (std::vector<double>{0.0, 10000.0}));
}

// Points 0, 5000 and 10000 at speed 1, played whole, frame duration 40 ms.
class FixingTest : public ::testing::Test {
 protected:
  FixingTest() : block(10000.0, true, Rational(25, 1)) {
    // This has to come before SetCurve, which writes the curve's current frame duration into the
    // JSON and reads it back. 25 frames per second give the 40 ms used in the move limits.
    block.duration->SetCurveFrameDuration(Rational(25, 1));
    SetCurve(block, {{0.0, 1.0, 1.0}, {5000.0, 1.0, 1.0}, {10000.0, 1.0, 1.0}});
  }
  BlockCurveSpeed& curve() { return *block.curve(); }
  // The point is identified by its time alone. The reason is the same for every start, so it
  // appears twice in the message logged for a second start.
  bool Start(double time) {
    BlockCurveSpeedPoint point{TimeKey(time)};
    return curve().StartFixPoint(point, "drag");
  }

  TestBlock block;
};

TEST_F(FixingTest, AFileMoveKeepsOneFrameFromTheNeighboursAndStartsFromTheSnapshotEachTime) {
  ASSERT_TRUE(Start(5000.0));
  TimeKey low, high;
  curve().GetFixPointMoveLimit(&low, &high);
  // One frame is kept free on both sides: 0 + 40 and 10000 - 40. The target is passed by reference
  // and comes back clamped, 9990 as 9960. The shift is 0 because at speed 1 throughout, moving a
  // point does not change the length.
  EXPECT_DOUBLE_EQ(low.Value(), 40.0);
  EXPECT_DOUBLE_EQ(high.Value(), 9960.0);
  TimeKey target(9990.0);
  TimeKey shift;
  ASSERT_TRUE(curve().FixPointMoveOnFile(target, &shift));
  EXPECT_DOUBLE_EQ(target.Value(), 9960.0);
  EXPECT_DOUBLE_EQ(shift.Value(), 0.0);

  TimeKey first(6000.0);
  TimeKey second(7000.0);
  ASSERT_TRUE(curve().FixPointMoveOnFile(first, nullptr));
  ASSERT_TRUE(curve().FixPointMoveOnFile(second, nullptr));
  // Neither 5000 nor 6000 is left, as the second move also started from the snapshot. Ending with
  // true returns one command for the whole drag, so a single undo goes back to 5000.
  EXPECT_EQ(Times(curve()), (std::vector<double>{0.0, 7000.0, 10000.0}));
  auto command = curve().EndFixPoint(true);
  ASSERT_TRUE(command);
  EXPECT_EQ(Times(curve()), (std::vector<double>{0.0, 7000.0, 10000.0}));
  command->Unexecute();
  EXPECT_EQ(Times(curve()), (std::vector<double>{0.0, 5000.0, 10000.0}));
}

TEST_F(FixingTest, ThePointAtTheStartOfThePlayedRangeCannotMoveInTheFile) {
  ASSERT_TRUE(Start(0.0));
  TimeKey low, high;
  curve().GetFixPointMoveLimit(&low, &high);
  // Equal limits leave no room to move, so the call below returns false instead of clamping the
  // target and reporting success.
  EXPECT_DOUBLE_EQ(low.Value(), 0.0);
  EXPECT_DOUBLE_EQ(high.Value(), 0.0);
  TimeKey target(100.0);
  EXPECT_FALSE(curve().FixPointMoveOnFile(target, nullptr));
  // An open fixing's undo state holds the block: it ends, as the editor's always does.
  EXPECT_FALSE(curve().EndFixPoint(false));
}

TEST_F(FixingTest, ASecondStartIsRefusedAndAnUnfinishedFixingIsUndoneByItsEnd) {
  ASSERT_TRUE(Start(5000.0));
  LogCapture log(LOG_ERR);
  EXPECT_FALSE(Start(0.0));
  EXPECT_EQ(LogCapture::lines(),
            std::vector<std::string>{"BlockCurveSpeed::StartFixPoint while last fixing is not finished, last fixing "
                                     "reason: drag, current fixing reason: drag"});
  ValueKey left(3.0), right(3.0);
  ASSERT_TRUE(curve().FixPointChangeSpeed(left, right, nullptr));
  // Ending with false puts back the state from the start of the fixing, speed 1 and 10000 ms, and
  // returns no command. A further end finds no open fixing and returns nothing, even with true.
  EXPECT_FALSE(curve().EndFixPoint(false));
  EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(5000.0)).speedL.Value(), 1.0);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 10000.0);
  EXPECT_FALSE(curve().EndFixPoint(true));
}

TEST_F(FixingTest, SpeedAndWeightChangesAreClampedAndReportTheBlockShift) {
  ASSERT_TRUE(Start(5000.0));
  ValueKey weight(1.7);
  ASSERT_TRUE(curve().FixPointChangeWeight(weight));
  EXPECT_DOUBLE_EQ(weight.Value(), 1.0);
  EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(5000.0)).weight.Value(), 1.0);
  // Each call starts from the state the fixing opened with: the weight is gone again.
  ValueKey left(2.0), right(20.0);
  TimeKey shift;
  ASSERT_TRUE(curve().FixPointChangeSpeed(left, right, &shift));
  // The arguments are passed by reference and return the values really used: 20 becomes 10, the
  // highest speed allowed. The shift is negative when the block gets shorter, here about 4242.4 -
  // 10000 = -5757.6 ms.
  EXPECT_DOUBLE_EQ(right.Value(), 10.0);
  EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(5000.0)).weight.Value(), 1.0 / 3.0);
  // 5000 ms at a mean of 1.5, then 5000 ms at a mean of 5.5.
  EXPECT_NEAR(shift.Value(), 5000.0 / 1.5 + 5000.0 / 5.5 - 10000.0, 1e-6);
  ASSERT_TRUE(curve().EndFixPoint(true));
  EXPECT_NEAR(block.duration->GetPlayDuration().Value(), 5000.0 / 1.5 + 5000.0 / 5.5, 1e-6);
}

TEST_F(FixingTest, CurveMovesStayWithinTheSpeedLimits) {
  ASSERT_TRUE(Start(5000.0));
  TimeKey low, high;
  curve().GetSpeedChangeLimit(curve().GetPointAt(TimeKey(5000.0)), SpeedChangeType::Left, &low, &high);
  // The limits are offsets from the segment's current 5000 ms. At an average speed of 10 it would
  // last 500 ms, at 0.1 it would last 50000 ms, which gives -4500 and 45000.
  EXPECT_DOUBLE_EQ(low.Value(), -4500.0);
  EXPECT_DOUBLE_EQ(high.Value(), 45000.0);

  TimeKey offset(2500.0);
  ASSERT_TRUE(curve().PointMoveOnCurveSequence(offset, SpeedChangeType::Left));
  // The left segment grows from 5000 to 7500 ms, an average of 2/3. Its start keeps speed 1, so
  // speedL becomes 2 * 2/3 - 1 = 1/3, while speedR and the next segment stay as they were.
  const double average = 5000.0 / 7500.0;
  BlockCurveSpeedPoint moved = curve().GetPointAt(TimeKey(5000.0));
  EXPECT_NEAR(moved.speedL.Value(), 2.0 * average - 1.0, 1e-9);
  EXPECT_DOUBLE_EQ(moved.speedR.Value(), 1.0);
  EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(10000.0)).speedL.Value(), 1.0);

  LogCapture log(LOG_ERR);
  TimeKey tooFar(50000.0);
  // An offset past the limit of 45000 is refused and logged here, not clamped as in a move on the
  // file.
  EXPECT_FALSE(curve().PointMoveOnCurveSequence(tooFar, SpeedChangeType::Left));
  EXPECT_EQ(LogCapture::lines(), std::vector<std::string>{"PointMoveOnCurveSequence:: offset out of range"});
  ASSERT_TRUE(curve().EndFixPoint(true));

  curve().AssignBaseSpeed(2.0);
  curve().GetSpeedChangeLimit(curve().GetPointAt(TimeKey(5000.0)), SpeedChangeType::Left, &low, &high);
  // The kept edit makes c 7500. Limits are given in block time, so base speed 2 halves them: (500
  // - 7500) / 2 = -3500 and (50000 - 7500) / 2 = 21250.
  const double c = curve().SourceFileTimeToCurveTime(TimeKey(5000.0)).Value();
  EXPECT_NEAR(low.Value(), (500.0 - c) / 2.0, 1e-9);
  EXPECT_NEAR(high.Value(), (50000.0 - c) / 2.0, 1e-9);
}

TEST_F(FixingTest, SeveralPointsMoveAndChangeTogether) {
  SetCurve(block, {{0.0, 1.0, 1.0}, {3000.0, 1.0, 1.0}, {5000.0, 1.0, 1.0}, {10000.0, 1.0, 1.0}});
  // The selection is deliberately out of time order, and the limits below must not depend on that
  // order.
  std::vector<BlockCurveSpeedPoint> selection{BlockCurveSpeedPoint(TimeKey(5000.0)),
                                              BlockCurveSpeedPoint(TimeKey(3000.0))};
  ASSERT_TRUE(curve().StartFixPoint(selection, "drag"));
  TimeKey low, high;
  curve().PointsMoveLimitOnFileSequence(&low, &high);
  // The outer points of the selection set the limits: 3000 can go down to 40, an offset of -2960,
  // and 5000 can go up to 9960, an offset of 4960. The distance of 2000 ms between them is kept.
  EXPECT_DOUBLE_EQ(low.Value(), -2960.0);
  EXPECT_DOUBLE_EQ(high.Value(), 4960.0);
  TimeKey offset(6000.0);
  TimeKey shift;
  ASSERT_TRUE(curve().PointsMoveOnFileSequence(offset, &shift));
  EXPECT_DOUBLE_EQ(offset.Value(), 4960.0);
  EXPECT_EQ(Times(curve()), (std::vector<double>{0.0, 7960.0, 9960.0, 10000.0}));
  EXPECT_NEAR(shift.Value(), 0.0, 1e-9);

  ASSERT_TRUE(curve().PointsChangeSpeed(20.0, 20.0, &shift));
  // The points are back at 3000 and 5000, because a speed change also starts from the snapshot and
  // not from the move before it.
  EXPECT_EQ(Times(curve()), (std::vector<double>{0.0, 3000.0, 5000.0, 10000.0}));
  for (double t : {3000.0, 5000.0}) {
    EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(t)).speedL.Value(), BlockCurveSpeed::MaxSpeed);
    EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(t)).speedR.Value(), BlockCurveSpeed::MaxSpeed);
  }
  // Weights outside [0, 1] would fold the ramps back on themselves.
  ASSERT_TRUE(curve().PointsChangeWeight(-0.5));
  EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(3000.0)).weight.Value(), 0.0);
  ASSERT_TRUE(curve().PointsChangeWeight(4.0));
  EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(5000.0)).weight.Value(), 1.0);
  // NaN compares false with both bounds, so a plain comparison would let it through. It has to end
  // up as weight 0.
  ASSERT_TRUE(curve().PointsChangeWeight(std::nan("")));
  EXPECT_DOUBLE_EQ(curve().GetPointAt(TimeKey(5000.0)).weight.Value(), 0.0);
  ASSERT_TRUE(curve().EndFixPoints(true));
  // Four points make three segments, so the finished fixing has neither lost nor merged a point.
  EXPECT_EQ(curve().GetSegmentsBySource().size(), 3u);
}
