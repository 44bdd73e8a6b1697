// Conversions between a block's time lines and the queries built on them.
#include <gtest/gtest.h>

#include "BlockTestUtil.h"

using namespace blocktest;

namespace {

using Ranges = std::vector<std::pair<double, double>>;

// Plain doubles compare and print directly in the assertions. The comparison is exact, and the
// order within a pair counts, since reversed ranges run from high to low.
Ranges Plain(const std::vector<std::pair<TimeKey, TimeKey>>& ranges) {
  Ranges plain;
  for (const auto& [from, to] : ranges) plain.emplace_back(from.Value(), to.Value());
  return plain;
}

// Builds the duration alone, with no block attribute around it and null as the last argument,
// since these tests need just its time arithmetic.
std::shared_ptr<BlockDuration> BlockTimeMappingNewDuration(double defaultMs, bool withCurve = true) {
  return std::dynamic_pointer_cast<BlockDuration>(BlockDuration::Create(TimeKey(defaultMs), withCurve, nullptr));
}

// Source 10000 ms at normal speed with one frozen frame at source 2000: inserted (1000 ms held,
// nothing covered) or covering [2000, 3000).
std::shared_ptr<BlockDuration> WithFrozenFrame(bool cover) {
  auto duration = BlockTimeMappingNewDuration(10000.0);
  // A function that returns a value cannot use the fatal assertions, so a failure is recorded here
  // and the test goes on.
  EXPECT_TRUE(duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), cover, nullptr));
  return duration;
}

}  // namespace

TEST(BlockTimeMappingTest, BlockTimeCountsFromThePlayedRangeInEitherDirection) {
  auto duration = BlockTimeMappingNewDuration(10000.0);
  // A positive delta at the start and a negative one at the end both shorten the block. The two
  // trims leave source-block time 2000 to 6000, a played length of 4000.
  ASSERT_TRUE(duration->Trim(BlockSide::Start, TimeKey(2000.0)));
  ASSERT_TRUE(duration->Trim(BlockSide::End, TimeKey(-4000.0)));
  EXPECT_DOUBLE_EQ(duration->BlockToSourceBlock(TimeKey(0.0)).Value(), 2000.0);
  EXPECT_DOUBLE_EQ(duration->BlockToFile(TimeKey(1000.0)).Value(), 3000.0);
  EXPECT_DOUBLE_EQ(duration->FileToBlock(TimeKey(3000.0)).Value(), 1000.0);
  ASSERT_TRUE(duration->SetReverse(true));
  // Reversed, block time t lies at 6000 - t: block 0 is the end of the played range and
  // source-block 5000 is block 1000.
  EXPECT_DOUBLE_EQ(duration->BlockToSourceBlock(TimeKey(0.0)).Value(), 6000.0);
  EXPECT_DOUBLE_EQ(duration->BlockToSourceBlock(TimeKey(4000.0)).Value(), 2000.0);
  EXPECT_DOUBLE_EQ(duration->SourceBlockTimeToBlockTime(TimeKey(5000.0)).Value(), 1000.0);
  // Mirrors within the played length without adding the trimmed start: 4000 - 1000 = 3000.
  EXPECT_DOUBLE_EQ(duration->ToSourceOrder(TimeKey(1000.0)).Value(), 3000.0);
}

TEST(BlockTimeMappingTest, AHoldMapsToItsHeldFrameAndTheTimeAfterItPlaysOn) {
  auto duration = WithFrozenFrame(false);
  // The inserted hold takes file and source-block time 2000 to 3000 but no source. Inside it the
  // source stays at 2000, and after it the source lags by the held 1000, so 3500 shows 2500.
  EXPECT_DOUBLE_EQ(duration->SourceBlockToFile(TimeKey(2500.0)).Value(), 2500.0);
  EXPECT_DOUBLE_EQ(duration->SourceBlockToSourceFile(TimeKey(2500.0), false).Value(), 2000.0);
  EXPECT_DOUBLE_EQ(duration->SourceBlockToSourceFile(TimeKey(2500.0), true).Value(), 2000.0);
  EXPECT_DOUBLE_EQ(duration->SourceBlockToFile(TimeKey(3500.0)).Value(), 3500.0);
  EXPECT_DOUBLE_EQ(duration->SourceBlockToSourceFile(TimeKey(3500.0), false).Value(), 2500.0);
  EXPECT_DOUBLE_EQ(duration->FileToSourceBlock(TimeKey(2500.0)).Value(), 2500.0);
  // A frame that covers nothing never matches a source time, so its own lands after the hold.
  EXPECT_DOUBLE_EQ(duration->SourceFile2SourceBlock(TimeKey(1999.0)).Value(), 1999.0);
  EXPECT_DOUBLE_EQ(duration->SourceFile2SourceBlock(TimeKey(2000.0)).Value(), 3000.0);

  auto covering = WithFrozenFrame(true);
  // With a cover, source 2000 to 3000 belongs to the frame and takes no extra time. The flag
  // chooses between the held frame, 2000, and the source position passing beneath it, 2500.
  EXPECT_DOUBLE_EQ(covering->SourceFile2SourceBlock(TimeKey(2000.0)).Value(), 2000.0);
  EXPECT_DOUBLE_EQ(covering->SourceBlockToSourceFile(TimeKey(2500.0), true).Value(), 2000.0);
  EXPECT_DOUBLE_EQ(covering->SourceBlockToSourceFile(TimeKey(2500.0), false).Value(), 2500.0);
}

TEST(BlockTimeMappingTest, SegmentLookupGivesABoundaryToTheLaterSegment) {
  auto duration = WithFrozenFrame(false);
  // Spans include their start and exclude their end, so 2000 is in the hold and 3000 in the
  // segment after it. The end of the whole block, 11000, still belongs to the last segment.
  auto at = [&](double t) { return duration->GetSegFromSourceBlockTime(TimeKey(t)); };
  ASSERT_TRUE(at(2000.0));
  EXPECT_TRUE(at(2000.0)->frozenFrame);
  EXPECT_DOUBLE_EQ(at(3000.0)->blockStart.Value(), 3000.0);
  EXPECT_DOUBLE_EQ(at(11000.0)->blockStart.Value(), 3000.0);
  // A source-block time outside the block gives null, whereas the lookup by file time below
  // throws.
  EXPECT_FALSE(at(-1.0));
  EXPECT_FALSE(at(11001.0));
  EXPECT_TRUE(duration->getSegFromFileTime(TimeKey(2000.0))->frozenFrame);
  EXPECT_THROW(duration->getSegFromFileTime(TimeKey(11001.0)), BVException);
}

TEST(BlockTimeMappingTest, SourceRangesSkipCoveredSourceAndHoldInsideAFrame) {
  // The pieces before and after the inserted hold meet at source 2000 and are joined into one
  // range. A cover leaves a gap there instead.
  EXPECT_EQ(Plain(WithFrozenFrame(false)->GetSourceFileRanges(TimeKey(0.0), TimeKey(11000.0))),
            (Ranges{{0.0, 10000.0}}));
  EXPECT_EQ(Plain(WithFrozenFrame(true)->GetSourceFileRanges(TimeKey(0.0), TimeKey(10000.0))),
            (Ranges{{0.0, 2000.0}, {3000.0, 10000.0}}));
  // A request that lies wholly inside the hold still yields the held frame, as a range of no
  // length.
  EXPECT_EQ(Plain(WithFrozenFrame(false)->GetSourceFileRanges(TimeKey(2200.0), TimeKey(2800.0))),
            (Ranges{{2000.0, 2000.0}}));
}

TEST(BlockTimeMappingTest, ReversedSourceRangesComeLastFirstInChunks) {
  auto duration = BlockTimeMappingNewDuration(12000.0);
  ASSERT_TRUE(duration->SetReverse(true));
  // The default chunk is 5000 ms, counted from the late end, so the shorter remainder of 2000
  // comes last. Each pair runs downwards.
  EXPECT_EQ(Plain(duration->GetSourceFileRanges(TimeKey(0.0), TimeKey(12000.0))),
            (Ranges{{12000.0, 7000.0}, {7000.0, 2000.0}, {2000.0, 0.0}}));
  // A frame duration other than the default sets the chunk to a hundred frames.
  duration->SetCurveFrameDuration(Rational(25, 1));
  // At 25 frames per second a hundred frames last 4000 ms, so the requested 5000 splits into 4000
  // and 1000.
  EXPECT_EQ(Plain(duration->GetSourceFileRanges(TimeKey(0.0), TimeKey(5000.0))),
            (Ranges{{12000.0, 8000.0}, {8000.0, 7000.0}}));
}

TEST(BlockTimeMappingTest, AFixedSourceTimeIsAllThatIsDecoded) {
  auto duration = BlockTimeMappingNewDuration(10000.0);
  // The fixed time replaces whatever range is asked for by a range of no length at 4000.
  duration->SetFixedSourceTime(TimeKey(4000.0));
  EXPECT_EQ(Plain(duration->GetSourceFileRanges(TimeKey(100.0), TimeKey(900.0))), (Ranges{{4000.0, 4000.0}}));
  // A negative time switches the fixed time off, and the requested range counts again.
  duration->SetFixedSourceTime(TimeKey(-1.0));
  EXPECT_EQ(Plain(duration->GetSourceFileRanges(TimeKey(100.0), TimeKey(900.0))), (Ranges{{100.0, 900.0}}));
}

TEST(BlockTimeMappingTest, WithoutCurveBlockTimeIsAllThereIs) {
  auto duration = BlockTimeMappingNewDuration(5000.0, false);
  // Without a curve there is no source mapping: source ranges and source times collapse to 0,
  // while block and file time stay equal and the average speed reads 1.
  EXPECT_EQ(Plain(duration->GetSourceFileRanges(TimeKey(0.0), TimeKey(5000.0))), (Ranges{{0.0, 0.0}}));
  EXPECT_DOUBLE_EQ(duration->GetAverageSpeed().Value(), 1.0);
  EXPECT_DOUBLE_EQ(duration->BlockToFile(TimeKey(1234.0)).Value(), 1234.0);
  EXPECT_DOUBLE_EQ(duration->BlockToSourceFile(TimeKey(1234.0), false).Value(), 0.0);
  EXPECT_DOUBLE_EQ(duration->GetFileRange(TimeKey(0.0), TimeKey(0.0)).duration.Value(), 0.0);
  EXPECT_DOUBLE_EQ(duration->ConvertBlockTimeToMarkTime(TimeKey(700.0)).time.Value(), 700.0);
}

TEST(BlockTimeMappingTest, MarkTimesSurviveTheRoundTripAndTellVanishedPositions) {
  auto duration = WithFrozenFrame(false);
  // The trim shifts the hold to block time 1500 to 2500, so the times below lie before it, just
  // ahead of its start and after its end.
  ASSERT_TRUE(duration->Trim(BlockSide::Start, TimeKey(500.0)));
  for (double t : {0.0, 1000.0, 1499.0, 2600.0, 9000.0}) {
    SCOPED_TRACE(t);
    SBlockMarkTime mark = duration->ConvertBlockTimeToMarkTime(TimeKey(t));
    EXPECT_NEAR(duration->ConvertMarkTimeToBlockTime(mark).Value(), t, 1e-6);
  }
  // Block 1800 is source-block 2300, which is 300 into the hold. The mark keeps the ID of the
  // frame and this offset, so it depends on the frame being there.
  SBlockMarkTime inFrame = duration->ConvertBlockTimeToMarkTime(TimeKey(1800.0));
  EXPECT_TRUE(inFrame.frozen);
  EXPECT_DOUBLE_EQ(inFrame.FrozenID().Value(), 2000.0);
  EXPECT_DOUBLE_EQ(inFrame.offset.Value(), 300.0);
  EXPECT_DOUBLE_EQ(duration->ConvertMarkTimeToBlockTime(inFrame).Value(), 1800.0);
  ASSERT_TRUE(duration->ReleaseFrozenFrame(TimeKey(2000.0)));
  // A position that no longer exists becomes -1 in source-block time, and the trimmed start is
  // then taken off: -1 - 500 = -501. Callers must test for a negative result, not for -1.
  EXPECT_DOUBLE_EQ(duration->ConvertMarkTimeToBlockTime(inFrame).Value(), -501.0);

  auto covering = WithFrozenFrame(true);
  // Source 2500 lies under the cover and the mark is not flagged as frozen, so no block position
  // shows it. Nothing is trimmed here, hence plain -1.
  SBlockMarkTime covered;
  covered.time = 2500.0;
  EXPECT_DOUBLE_EQ(covering->ConvertMarkTimeToBlockTime(covered).Value(), -1.0);
}

TEST(BlockTimeMappingTest, SettingsConvertByTheirTimeReference) {
  auto duration = WithFrozenFrame(false);
  ASSERT_TRUE(duration->Trim(BlockSide::Start, TimeKey(1000.0)));
  // At speed 1 with an inserted hold, both references differ from block time by just the trimmed
  // 1000, so 4000 becomes 3000 either way. Neither takes off the held time.
  EXPECT_DOUBLE_EQ(duration->ToBlockTime(TimeKey(4000.0), 1).Value(), 3000.0);
  EXPECT_DOUBLE_EQ(duration->FromBlockTime(TimeKey(3000.0), 1).Value(), 4000.0);
  EXPECT_DOUBLE_EQ(duration->ToBlockTime(TimeKey(4000.0), 0).Value(), 3000.0);
  EXPECT_DOUBLE_EQ(duration->FromBlockTime(TimeKey(500.0), 0).Value(), 1500.0);
  // With no attribute given there is no time reference to convert by, and the time comes back
  // unchanged.
  EXPECT_DOUBLE_EQ(duration->SettingTimeToBlockTime(TimeKey(77.0), nullptr).Value(), 77.0);
  EXPECT_DOUBLE_EQ(duration->BlockTimeToSettingTime(TimeKey(77.0), nullptr).Value(), 77.0);
}

TEST(BlockTimeMappingTest, RangesAndAverageSpeedFollowThePlayedPart) {
  auto duration = WithFrozenFrame(false);
  // A duration of 0 asks for everything from the start to the end: 11000 - 1000 = 10000.
  FileFragment file = duration->GetFileRange(TimeKey(1000.0), TimeKey(0.0));
  EXPECT_DOUBLE_EQ(file.start.Value(), 1000.0);
  EXPECT_DOUBLE_EQ(file.duration.Value(), 10000.0);
  EXPECT_DOUBLE_EQ(file.total.Value(), 11000.0);
  // The hold adds file time but no source, so the source range stays at 10000.
  FileFragment source = duration->GetValidSourceFileRange();
  EXPECT_DOUBLE_EQ(source.start.Value(), 0.0);
  EXPECT_DOUBLE_EQ(source.end().Value(), 10000.0);
  // The held 1000 ms does not count as playing time: 10000 of source over 11000 - 1000 gives 1.
  EXPECT_DOUBLE_EQ(duration->GetAverageSpeed().Value(), 1.0);
  // Trimmed so that the hold lies before the played range: it takes no block time from it.
  ASSERT_TRUE(duration->Trim(BlockSide::Start, TimeKey(3000.0)));
  // Played is 3000 to 11000, showing source 2000 to 10000, so 8000 over 8000 is 1. Taking off the
  // hold that lies before it would give 8000 over 7000.
  EXPECT_DOUBLE_EQ(duration->GetAverageSpeed().Value(), 1.0);
}

TEST(BlockTimeMappingTest, FrozenQueriesTellHoldsApart) {
  auto duration = WithFrozenFrame(false);
  // Preset to a value that no hold can have, so the last check shows that a negative answer leaves
  // it untouched.
  TimeKey remaining(-1.0);
  EXPECT_TRUE(duration->IsInFrozenFrame(TimeKey(2500.0)));
  EXPECT_FALSE(duration->IsInFrozenFrame(TimeKey(1500.0)));
  // A time beyond the block is answered with false and does not throw.
  EXPECT_FALSE(duration->IsInFrozenFrame(TimeKey(20000.0)));
  EXPECT_FALSE(duration->IsFrozenFrameAt(TimeKey(1000.0), true, remaining));
  EXPECT_FALSE(duration->IsFrozenFrameAt(TimeKey(2500.0), true, remaining));
  EXPECT_DOUBLE_EQ(remaining.Value(), -1.0);
}

namespace {

// Source 10000 ms played at speed 1 up to 4000 and at speed 2 after it; a held frame at 2000
// inserting 1000 ms; a frame at 6000 covering the source up to 8000; the block cut at block time
// 7500 keeping its start (the curve runs at speed 1 past the cut, at source 9000), then trimmed
// by 500 at its start. Worked out by hand, the segments are, as
// source-file | curve | file | source-block spans:
//   plain   [0, 2000)     | [0, 2000)    | [0, 2000)     | [0, 2000)
//   hold    2000 (+0)     | 2000 (+0)    | [2000, 3000)  | [2000, 3000)
//   plain   [2000, 6000)  | [2000, 5000) | [3000, 7000)  | [3000, 6000)
//   cover   [6000, 8000)  | [5000, 6000) | [7000, 9000)  | [6000, 7000)
//   plain   [8000, 10000) | [6000, 7500) | [9000, 11000) | [7000, 8500)
// and the block plays source-block time [500, 7500).
std::shared_ptr<BlockDuration> EditedBlock() {
  auto duration = std::dynamic_pointer_cast<BlockDuration>(BlockDuration::Create(TimeKey(10000.0), true, nullptr));
  duration->GetCurveSpeed()->Unserialize(*Parse(R"({"framedur":100.0,"duration":10000.0,"baseSpeed":1.0,"points":[
    {"sourceFileTime":0.0,"weight":0.3333333333333333,"stuck":false,"speedL":1.0,"speedR":1.0,"curveTime":0.0},
    {"sourceFileTime":4000.0,"weight":0.3333333333333333,"stuck":false,"speedL":1.0,"speedR":2.0,"curveTime":0.0},
    {"sourceFileTime":10000.0,"weight":0.3333333333333333,"stuck":false,"speedL":2.0,"speedR":2.0,"curveTime":0.0}]})"));
  // The curve was filled directly, so the segments derived from it have to be rebuilt before the
  // duration is used.
  duration->RefreshSegments(true);
  // 4000 at speed 1 plus 6000 at speed 2 takes 4000 + 3000 = 7000 ms.
  EXPECT_DOUBLE_EQ(duration->GetPlayDuration().Value(), 7000.0);
  EXPECT_TRUE(duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), false, nullptr));
  // Block time 6000 lies behind the hold, at curve 5000, which is source 4000 + 1000 * 2 = 6000.
  // At speed 2 the 1000 ms of the frame cover 2000 of source.
  EXPECT_TRUE(duration->AddFrozenFrame(TimeKey(6000.0), TimeKey(1000.0), true, nullptr));
  // Block 7500 is curve 6500, so the cut falls on source 4000 + 2500 * 2 = 9000. The remaining
  // 1000 of source runs at speed 1, which puts the end of the curve at 7500.
  EXPECT_TRUE(duration->Cut(TimeKey(7500.0), BlockSide::Start));
  EXPECT_TRUE(duration->Trim(BlockSide::Start, TimeKey(500.0)));
  return duration;
}

// One position of the block as it reads on each time line, all in milliseconds.
struct TimeRow {
  double block;
  double sourceBlock;
  double file;
  // Curve time stands still during an inserted hold, so every position in the hold shares one
  // value.
  double curve;
  double sourceFile;      // what is decoded for the position
  double heldSourceFile;  // what is shown: the held frame inside a frozen frame
  // Differs from the block time inside an inserted hold: several positions show one source frame,
  // and the way back lands after the hold.
  double sourceFileBack;  // the block time the source-file time maps back to
};

// Checks the conversions in both directions. File time gives a hold its own span, so it leads back
// to the same block time; source-file time does not, and needs a column of its own.
void ExpectRows(BlockDuration& duration, const std::vector<TimeRow>& rows) {
  for (const TimeRow& r : rows) {
    SCOPED_TRACE(r.block);
    const TimeKey t(r.block);
    EXPECT_NEAR(duration.BlockToSourceBlock(t).Value(), r.sourceBlock, 1e-6);
    EXPECT_NEAR(duration.BlockToFile(t).Value(), r.file, 1e-6);
    EXPECT_NEAR(duration.SourceBlockToCurve(TimeKey(r.sourceBlock), false).Value(), r.curve, 1e-6);
    EXPECT_NEAR(duration.BlockToSourceFile(t, false).Value(), r.sourceFile, 1e-6);
    EXPECT_NEAR(duration.BlockToSourceFile(t, true).Value(), r.heldSourceFile, 1e-6);
    EXPECT_NEAR(duration.FileToBlock(TimeKey(r.file)).Value(), r.block, 1e-6);
    EXPECT_NEAR(duration.SourceFileToBlock(TimeKey(r.sourceFile)).Value(), r.sourceFileBack, 1e-6);
  }
}

}  // namespace

TEST(BlockTimeMappingTest, FiveTimeLinesAgreeAcrossCutsHoldsCoversAndASpeedChange) {
  auto duration = EditedBlock();
  // File time is the 10000 of source plus the inserted 1000; the cover adds nothing and speed does
  // not matter. Source-block time also reflects the speed, with the curve's 7500 plus 1000.
  EXPECT_DOUBLE_EQ(duration->GetFileDuration().Value(), 11000.0);
  EXPECT_DOUBLE_EQ(duration->GetSourceBlockDuration().Value(), 8500.0);
  EXPECT_DOUBLE_EQ(duration->GetPlayDuration().Value(), 7000.0);
  // At speed 2 a span is longer in file time than in block time: the cover takes 1000 of the block
  // and 2000 of the file.
  EXPECT_EQ(blocktest::Segments(*duration), (std::vector<SegmentRow>{{0.0, 2000.0, 0.0, 2000.0, false},
                                                         {2000.0, 1000.0, 2000.0, 1000.0, true},
                                                         {3000.0, 3000.0, 3000.0, 4000.0, false},
                                                         {6000.0, 1000.0, 7000.0, 2000.0, true},
                                                         {7000.0, 1500.0, 9000.0, 2000.0, false}}));
  // block | source-block | file | curve | source-file | held | back
  ExpectRows(*duration, {
                            {0.0, 500.0, 500.0, 500.0, 500.0, 500.0, 0.0},
                            {1800.0, 2300.0, 2300.0, 2000.0, 2000.0, 2000.0, 2500.0},  // in the hold
                            {3000.0, 3500.0, 3500.0, 2500.0, 2500.0, 2500.0, 3000.0},
                            {4500.0, 5000.0, 5000.0, 4000.0, 4000.0, 4000.0, 4500.0},  // the speed change
                            {5000.0, 5500.0, 6000.0, 4500.0, 5000.0, 5000.0, 5000.0},
                            {6000.0, 6500.0, 8000.0, 5500.0, 7000.0, 6000.0, 6000.0},  // in the cover
                            {7000.0, 7500.0, 10000.0, 6500.0, 9000.0, 9000.0, 7000.0},  // at the cut
                        });
  // The inserted hold does not split the first range. The gap is the covered source, and the end
  // is the cut at 9000, not the end of the source.
  EXPECT_EQ(Plain(duration->GetSourceFileRanges(TimeKey(0.0), TimeKey(7000.0))),
            (Ranges{{500.0, 6000.0}, {8000.0, 9000.0}}));

  // Reversed, block time counts back from the end of the played range; the lines beneath stay.
  ASSERT_TRUE(duration->SetReverse(true));
  // Block time is now 7500 minus source-block time, so the hold position 2300 is at 5200. Its
  // source, 2000, leads back to source-block 3000, which is block 4500.
  ExpectRows(*duration, {
                            {0.0, 7500.0, 10000.0, 6500.0, 9000.0, 9000.0, 0.0},
                            {1000.0, 6500.0, 8000.0, 5500.0, 7000.0, 6000.0, 1000.0},
                            {5200.0, 2300.0, 2300.0, 2000.0, 2000.0, 2000.0, 4500.0},
                            {7000.0, 500.0, 500.0, 500.0, 500.0, 500.0, 7000.0},
                        });
  // Chunks of 5000 are counted within each piece: the first piece is shorter than a chunk, and the
  // second gives 6000 to 1000 and then the remaining 500.
  EXPECT_EQ(Plain(duration->GetSourceFileRanges(TimeKey(0.0), TimeKey(7000.0))),
            (Ranges{{9000.0, 8000.0}, {6000.0, 1000.0}, {1000.0, 500.0}}));
}
