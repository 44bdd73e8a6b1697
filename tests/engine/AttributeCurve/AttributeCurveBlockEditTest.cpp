/*
 * Builds small value curves, applies the edits that a block passes on to its curves, and checks
 * the point times, values and duration that come out. The edits are stretching, cutting, rebasing,
 * shifting, copying between blocks and presets. Curves and span lists come from the helpers at the
 * top, and the block's timing is faked by a BlockSetting whose fields a test changes before the
 * edit. Copying takes two steps in a fixed order: CopyFrom brings the points over, then
 * ForceSetDuration translates them from the source block's time to the target's.
 */
#include <rapidjson/document.h>
#include <gtest/gtest.h>

#include <string>

#include "Attribute/AttributeCurve/ValueKeyCurve.h"
#include "Base/BVException.h"
#include "plugin_base/StretchedInfo.h"
#include "BlockEditTestSupport.h"
#include "LogCapture.h"
#include "CurveTestSupport.h"

namespace {

// The x given to each point is 0, yet positions read back later have the time as their x, so the
// time argument alone places a point.
std::unique_ptr<ValueKeyCurve> CurveWith(double duration, std::initializer_list<std::pair<double, double>> points) {
  auto curve = std::make_unique<ValueKeyCurve>(duration, 0.0);
  for (const auto& [time, value] : points) curve->AddPoint(time, PairF(0.0, value), 0);
  return curve;
}

// An item reads as start, end, new length and whether it is a frozen frame. Start and end are in
// the curve's old time; finalDuration is the length expected after all the spans are applied.
StretchedInfoVec Stretching(std::initializer_list<StretchedInfo> items, double finalDuration) {
  StretchedInfoVec info;
  info.infos = items;
  info.finalDuration = finalDuration;
  return info;
}

std::vector<TimeKey> Times(std::initializer_list<double> times) { return std::vector<TimeKey>(times.begin(), times.end()); }

TEST(AttributeCurveStretchTest, NothingChangesWhenNoSpanChangesLength) {
  auto curve = CurveWith(4, {{1, 1}, {3, 3}});
  auto segments = curve->GetCurves();
  // Both spans keep their length of 2, so the call ends without touching anything. Even the final
  // duration of 9, which does not fit, is not taken over.
  curve->Stretch(Stretching({{0.0, 2.0, 2.0, false}, {2.0, 4.0, 2.0, false}}, 9));
  EXPECT_EQ(curve->GetDuration(), 4.0);
  EXPECT_EQ(curve->GetPointTimes(), Times({1, 3}));
  EXPECT_EQ(curve->GetCurves(), segments);
}

TEST(AttributeCurveStretchTest, SpansAreLaidOutAtTheirNewLengths) {
  auto curve = CurveWith(4, {{0, 0}, {1, 1}, {3, 3}, {4, 4}});
  LogCapture log;
  // The first span doubles, so the point at 1 goes to 2. The second keeps its length but now
  // starts at 4, so 3 goes to 5 and 4 goes to 6. The lengths add up to the expected 6, hence no
  // log entry.
  curve->Stretch(Stretching({{0.0, 2.0, 4.0, false}, {2.0, 4.0, 2.0, false}}, 6));
  EXPECT_EQ(curve->GetPointTimes(), Times({0, 2, 5, 6}));
  EXPECT_EQ(curve->GetDuration(), 6.0);
  ExpectPos(curve->FindPoint(5)->GetPos(), 5, 3);
  EXPECT_FALSE(log.Contains("Stretch Check Error."));

  // Time that no span covers keeps its length: 0 to 3 grows to 6, and the remaining 3 of the
  // current 6 follow.
  curve->Stretch(Stretching({{0.0, 3.0, 6.0, false}}, 7));  // comes to 9, not 7: logged, kept
  EXPECT_TRUE(log.Contains("Stretch Check Error."));
  EXPECT_EQ(curve->GetDuration(), 9.0);
}

TEST(AttributeCurveStretchTest, SpanCutAwayDropsItsInnerPointsAndKeepsOneAtItsStart) {
  auto curve = CurveWith(4, {{0, 0}, {1, 1}, {1.5, 9}, {3, 3}});
  // The span from 1 to 2 shrinks to nothing. The point at 1.5 goes with it, the one at the start
  // stays, and 3 moves back to 2.
  curve->Stretch(Stretching({{1.0, 2.0, 0.0, false}}, 3));
  EXPECT_EQ(curve->GetPointTimes(), Times({0, 1, 2}));
  EXPECT_EQ(curve->FindPoint(1)->GetPosY(), 1.0);
  EXPECT_EQ(curve->FindPoint(2)->GetPosY(), 3.0);
}

TEST(AttributeCurveStretchTest, FrozenFrameHoldsTheValueOfItsInstant) {
  auto curve = CurveWith(4, {{0, 0}, {4, 8}});
  // A frozen frame is a span whose start and end are equal and whose new length is the hold. At
  // time 2 the line from 0 to 8 is at 4, so points of value 4 are put at 2 and 3, and the old end
  // moves from 4 to 5.
  curve->Stretch(Stretching({{2.0, 2.0, 1.0, true}}, 5));
  EXPECT_EQ(curve->GetPointTimes(), Times({0, 2, 3, 5}));
  EXPECT_EQ(curve->GetDuration(), 5.0);
  auto holdStart = curve->FindPoint(2);
  auto holdEnd = curve->FindPoint(3);
  ExpectPos(holdStart->GetPos(), 2, 4);
  ExpectPos(holdEnd->GetPos(), 3, 4);
  EXPECT_TRUE(holdStart->IsStretchBoundary());
  EXPECT_TRUE(holdEnd->IsStretchBoundary());
  // The handles facing the hold lie on their points, so the stretch between them stays flat.
  EXPECT_EQ(holdStart->GetNextControl()->GetPos(), holdStart->GetPos());
  EXPECT_EQ(holdEnd->GetPrevControl()->GetPos(), holdEnd->GetPos());
  EXPECT_NEAR(curve->Evaluate(2.5, false).y.Value(), 4, 1e-9);
  EXPECT_NEAR(curve->Evaluate(4, false).y.Value(), 6, 1e-9);

  // Cutting the hold away later drops its marked points.
  curve->Stretch(Stretching({{2.0, 3.0, 0.0, false}}, 4));
  // An ordinary span cut to nothing keeps a point at its start. These two carry the stretch mark,
  // so both go and only the original end points are left.
  EXPECT_EQ(curve->GetPointTimes(), Times({0, 4}));
}

TEST(AttributeCurveStretchTest, FrozenFrameAfterAStretchedSpanHoldsTheValueOfItsOwnInstant) {
  auto curve = CurveWith(10, {{1, 1}, {10, 10}});
  // The frozen instant is 3 in old time. The doubled first span moves it to 5, and the hold lasts
  // until 6; the point at 10 gains 2 and 1 and lands on 13. The held value must be read from the
  // old curve at 3, since reading it at the new time 5 would give 5.
  curve->Stretch(Stretching({{0.0, 2.0, 4.0, false}, {3.0, 3.0, 1.0, true}}, 13));
  EXPECT_EQ(curve->GetPointTimes(), Times({2, 5, 6, 13}));
  EXPECT_NEAR(curve->FindPoint(5)->GetPosY().Value(), 3, 1e-9);
  EXPECT_NEAR(curve->FindPoint(6)->GetPosY().Value(), 3, 1e-9);
}

// Without a speed curve the cut adds points at 1 and 3, keeps the ones outside, moves all of them
// back by 1 and sets the duration to 3 - 1 = 2. With a speed curve the outer points are dropped,
// while times and duration stay as they were.
TEST(AttributeCurveCutTest, CutSplitsAndRetimesOrKeepsTimesWithASpeedCurve) {
  for (bool speedCurve : {false, true}) {
    SCOPED_TRACE(speedCurve);
    auto curve = CurveWith(4, {{0, 0}, {2, 2}, {4, 4}});
    auto setting = std::make_shared<BlockSetting>(4);
    setting->timing->speedCurve = speedCurve;
    curve->Cut(1, 3, setting);
    if (speedCurve) {
      EXPECT_EQ(curve->GetPointTimes(), Times({1, 2, 3}));
      EXPECT_EQ(curve->GetDuration(), 4.0);
    } else {
      EXPECT_EQ(curve->GetPointTimes(), Times({-1, 0, 1, 2, 3}));
      EXPECT_EQ(curve->GetDuration(), 2.0);
      ExpectPos(curve->FindPoint(0)->GetPos(), 0, 1);
    }
  }
}

TEST(AttributeCurveCutTest, CutInsideOneSegmentKeepsTheShapeOfTheKeptRange) {
  auto curve = CurveWith(10, {{0, 0}, {10, 10}});
  auto first = curve->FindPoint(0);
  auto last = curve->FindPoint(10);
  curve->SetCurveType(first, BezierPoint::CURVE_TYPE_MANUAL);
  curve->SetCurveType(last, BezierPoint::CURVE_TYPE_MANUAL);
  first->GetNextControl()->SetPos(PairF(3.0, 8.0));
  last->GetPrevControl()->SetPos(PairF(7.0, 2.0));
  // The handles were moved directly on the points, so the segments have to be rebuilt before the
  // curve is sampled.
  curve->RebuildCurves();
  std::vector<double> before;
  // Nine samples from 2 to 6 record the shape. After the cut the same range starts at 0, so sample
  // i is read at i * 0.5 instead of 2 + i * 0.5. The null setting makes the cut shift times as it
  // does without a speed curve.
  for (int i = 0; i <= 8; ++i) before.push_back(curve->Evaluate(2 + i * 0.5, true).y.Value());

  curve->Cut(2, 6, nullptr);
  for (int i = 0; i <= 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(curve->Evaluate(i * 0.5, true).y.Value(), before[i], 1e-6);
  }
}

TEST(AttributeCurveCutTest, RebaseShiftsWithoutSplitting) {
  auto curve = CurveWith(4, {{0, 0}, {2, 2}, {4, 4}});
  auto setting = std::make_shared<BlockSetting>(4);
  setting->timing->speedCurve = true;
  // With a speed curve the call leaves the times alone, so the second call below starts from the
  // same points. That one moves them back by 1 and sets the duration to 2, but adds no points at
  // the range ends as Cut would.
  curve->Rebase(1, 3, setting);
  EXPECT_EQ(curve->GetPointTimes(), Times({0, 2, 4}));
  setting->timing->speedCurve = false;
  curve->Rebase(1, 3, setting);
  EXPECT_EQ(curve->GetPointTimes(), Times({-1, 1, 3}));
  EXPECT_EQ(curve->GetDuration(), 2.0);
}

TEST(AttributeCurveCutTest, OffsetTimesShiftsInFileTimeAndDropsWhatLeavesTheValidRange) {
  auto curve = CurveWith(10, {{1, 1}, {5, 5}, {8, 8}});
  auto setting = std::make_shared<BlockSetting>(10);
  setting->timing->offset = 100;  // the block starts 100 ms into its file
  EXPECT_FALSE(curve->OffsetTimes(setting, 0));
  // 1 goes to 4 and 5 to 8, while 8 would go to 11, past the end at 10, and is dropped. A shift of
  // 0 and a curve without points both report false.
  EXPECT_TRUE(curve->OffsetTimes(setting, 3));
  EXPECT_EQ(curve->GetPointTimes(), Times({4, 8}));
  ExpectPos(curve->FindPoint(8)->GetPos(), 8, 5);
  auto empty = CurveWith(10, {});
  EXPECT_FALSE(empty->OffsetTimes(setting, 3));
}

TEST(AttributeCurveCopyTest, CopyBetweenBlocksOfOppositeDirectionMirrorsHandlesAndEasing) {
  auto source = CurveWith(10, {{2, 1}, {6, 5}});
  auto point = source->FindPoint(2);
  source->SetCurveType(point, BezierPoint::CURVE_TYPE_MANUAL);
  point->GetPrevControl()->SetPos(PairF(1.0, 0.0));
  point->GetNextControl()->SetPos(PairF(3.0, 4.0));
  source->SetIntpType(point, INTERPOLATION_CUBIC_IN);
  auto sourceSetting = std::make_shared<BlockSetting>(10);
  // The setting gets only a plain pointer, so source must stay alive until ForceSetDuration has
  // run.
  sourceSetting->curve = source.get();
  auto parentSetting = std::make_shared<BlockSetting>(10);
  parentSetting->timing->reversed = true;

  ValueKeyCurve target(10, 0);
  target.CopyFrom(*source);
  // The target block plays backwards over 10 ms, so time t becomes 10 - t: 2 goes to 8 and 6 to 4.
  // Easing in turns into easing out for the same reason. The point at 8 survives the new duration
  // of 7, so that number does not trim the points.
  target.ForceSetDuration(7, parentSetting, sourceSetting, nullptr);
  EXPECT_EQ(target.GetDuration(), 7.0);
  ASSERT_EQ(target.GetPointTimes(), Times({4, 8}));
  auto moved = target.FindPoint(8);
  EXPECT_EQ(moved->GetIntpType(), INTERPOLATION_CUBIC_OUT);
  // The handles swapped places and travelled with the point from 2 to 8.
  ExpectPos(moved->GetPrevControl()->GetPos(), 9, 4);
  ExpectPos(moved->GetNextControl()->GetPos(), 7, 0);
}

TEST(AttributeCurveCopyTest, CopyReachingPastThePlayedPartIsCutToIt) {
  auto source = CurveWith(10, {{0, 0}, {10, 10}});
  auto sourceSetting = std::make_shared<BlockSetting>(10);
  sourceSetting->curve = source.get();
  auto parentSetting = std::make_shared<BlockSetting>(10);
  parentSetting->timing->playDuration = 4;

  ValueKeyCurve target(10, 0);
  target.CopyFrom(*source);
  // The target plays only 4 ms, so the copy is split at 4, where the line has the value 4, and the
  // point at 10 is dropped. The source keeps its own points.
  target.ForceSetDuration(4, parentSetting, sourceSetting, nullptr);
  EXPECT_EQ(target.GetPointTimes(), Times({0, 4}));
  ExpectPos(target.FindPoint(4)->GetPos(), 4, 4);
  EXPECT_EQ(source->GetPointTimes(), Times({0, 10}));

  // Without a block the copy is left as it is.
  LogCapture log;
  parentSetting->block.reset();
  target.ForceSetDuration(2, parentSetting, sourceSetting, nullptr);
  EXPECT_TRUE(log.Contains("belongs to no block"));
  EXPECT_EQ(target.GetPointTimes(), Times({0, 4}));
}

// The cut that trims content reaching outside a block must not move the points off their file
// times: each point lands where the target block shows the file time it had in the source.
TEST(AttributeCurveCopyTest, CopyCutToThePlayedPartLandsEachPointAtItsFileTime) {
  struct Case {
    const char* name;
    double sourceOffset;  // source setting time t shows file time t + offset (reversed: offset + 10 - t)
    bool sourceReversed;
    std::vector<TimeKey> times;
    std::vector<double> values;
  };
  // Source points (0, 0) and (10, 10) over a 10 ms source block; the target plays 4 ms from
  // file time 0.
  const Case cases[] = {
      {"a source block starting 2 ms before the file", -2, false, Times({0, 4}), {2, 6}},
      {"a reversed source block", 0, true, Times({0, 4}), {10, 6}},
  };
  // In the first case file time 0 is source time 2 and file time 4 is source time 6, giving the
  // values 2 and 6. In the reversed case file time 0 is source time 10 and file time 4 is source
  // time 6, giving 10 and 6. Cutting before translating the times would pick the wrong part of the
  // source.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = CurveWith(10, {{0, 0}, {10, 10}});
    auto sourceSetting = std::make_shared<BlockSetting>(10);
    sourceSetting->curve = source.get();
    sourceSetting->timing->offset = c.sourceOffset;
    sourceSetting->timing->reversed = c.sourceReversed;
    auto parentSetting = std::make_shared<BlockSetting>(10);
    parentSetting->timing->playDuration = 4;

    ValueKeyCurve target(10, 0);
    target.CopyFrom(*source);
    target.ForceSetDuration(4, parentSetting, sourceSetting, nullptr);
    ASSERT_EQ(target.GetPointTimes(), c.times);
    for (size_t i = 0; i < c.times.size(); ++i) {
      EXPECT_NEAR(target.FindPoint(c.times[i])->GetPosY().Value(), c.values[i], 1e-9);
    }
  }
}

TEST(AttributeCurvePresetTest, PresetIsTheCutRangeAndLeavesTheCurveAlone) {
  auto curve = CurveWith(10, {{0, 0}, {4, 4}, {10, 10}});
  auto segments = curve->GetCurves();
  rapidjson::Document doc;
  // Times in a preset count from the start of the range: 2, 4 and 6 are written as 0, 2 and 4. The
  // splitting must not touch the curve itself, so its points, segments and duration are compared
  // afterwards.
  rapidjson::Value preset = curve->PresetSerialize(doc, 2, 6, nullptr);
  ASSERT_TRUE(preset.IsArray());
  // The range only: the split points at 0 and 4 and the point between them.
  ASSERT_EQ(preset.Size(), 3u);
  EXPECT_DOUBLE_EQ(preset[0]["PosX"].GetDouble(), 0.0);
  EXPECT_DOUBLE_EQ(preset[1]["PosX"].GetDouble(), 2.0);
  EXPECT_DOUBLE_EQ(preset[2]["PosX"].GetDouble(), 4.0);
  EXPECT_DOUBLE_EQ(preset[0]["PosY"].GetDouble(), 2.0);
  EXPECT_EQ(curve->GetPointTimes(), Times({0, 4, 10}));
  EXPECT_EQ(curve->GetCurves(), segments);
  EXPECT_EQ(curve->GetDuration(), 10.0);

  auto empty = CurveWith(10, {});
  EXPECT_EQ(empty->PresetSerialize(doc, 0, 5, nullptr).Size(), 0u);

  // Applied elsewhere, the preset gives back the range it was taken from.
  auto target = CurveWith(20, {{0, 0}, {20, 0}});
  target->PresetUnserialize(preset, 12, 16);
  for (int i = 0; i <= 8; ++i) {
    SCOPED_TRACE(i);
    // Both ranges are 4 long, so the preset is only moved by 10 and the two curves can be compared
    // sample by sample.
    EXPECT_NEAR(target->Evaluate(12 + i * 0.5, true).y.Value(), curve->Evaluate(2 + i * 0.5, true).y.Value(), 1e-9);
  }
}

TEST(AttributeCurvePresetTest, PresetIsSpreadOverTheTargetRange) {
  auto source = CurveWith(10, {{0, 1}, {2, 3}});
  rapidjson::Document doc;
  rapidjson::Value preset = source->PresetSerialize(doc, 0, 2, nullptr);

  auto target = CurveWith(10, {{0, 0}, {5.5, 9}, {9, 0}});
  // The preset spans 2 and the target range 1, so its times are halved: 0 lands on 5 and 2 on 6.
  // The old point at 5.5 lies inside the range and is removed, while those at 0 and 9 stay.
  target->PresetUnserialize(preset, 5, 6);
  EXPECT_EQ(target->GetPointTimes(), Times({0, 5, 6, 9}));
  ExpectPos(target->FindPoint(6)->GetPos(), 6, 3);

  // A single point has no span: it goes to the start of the range.
  rapidjson::Value single(rapidjson::kArrayType);
  single.PushBack(rapidjson::Value(preset[1], doc.GetAllocator()), doc.GetAllocator());
  target->PresetUnserialize(single, 7, 8);
  EXPECT_EQ(target->GetPointTimes(), Times({0, 5, 6, 7, 9}));
  ExpectPos(target->FindPoint(7)->GetPos(), 7, 3);
}

TEST(AttributeCurvePresetTest, PresetThatIsNotAnArrayOfPointsThrowsBeforeAnyChange) {
  auto curve = CurveWith(10, {{1, 1}, {2, 2}});
  // The first input is no array at all; the second is an array whose point lacks most of its
  // fields. The message is checked only for the first.
  for (const char* json : {R"({"PosX":1.0})", R"([{"PosX":1.0,"PosY":1.0}])"}) {
    SCOPED_TRACE(json);
    rapidjson::Document doc;
    doc.Parse(json);
    try {
      curve->PresetUnserialize(doc, 0, 5);
      ADD_FAILURE() << "no exception";
    } catch (const SerializationException& e) {
      if (doc.IsObject()) {
        EXPECT_EQ(std::string(e.Message()), "AttributeCurve Preset Unserialize failed");
      }
    }
    // A preset that fails to read must leave the points inside the range in place, so reading has
    // to finish before the old points are removed.
    EXPECT_EQ(curve->GetPointTimes(), Times({1, 2}));
  }
}

}  // namespace
