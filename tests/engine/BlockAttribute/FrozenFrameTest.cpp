// Frozen frames: adding, trimming, releasing and clearing held source frames.
#include <gtest/gtest.h>

#include "BlockTestUtil.h"

using namespace blocktest;

namespace {

// Source 10000 ms at normal speed with one frame held at source 2000 for 1000 ms.
struct HeldBlock : TestBlock {
  // A constructor cannot use the fatal assertions, so a failed setup throws. The recorder is
  // cleared afterwards, so the tests count the reports of their own edits alone.
  explicit HeldBlock(Rational frameRate = Rational(0, 0)) : TestBlock(10000.0, true, frameRate) {
    if (!duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), false, nullptr)) {
      throw std::runtime_error("no frozen frame");
    }
    video->Clear();
  }
};

// Returns the lowest and highest allowed delta as one pair, so both bounds can be compared in a
// single assertion.
std::pair<double, double> TrimLimit(BlockDuration& duration, double id, BlockSide side, bool cover) {
  TimeKey low, high;
  duration.FrozenFrameTrimLimit(TimeKey(id), side, low, high, cover);
  return {low.Value(), high.Value()};
}

// Returns the message so that a missing exception shows up as a readable mismatch. Exceptions of
// another type pass through and fail the test.
std::string ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const BVException& e) {
    return e.Message();
  }
  return "no exception";
}

}  // namespace

TEST(FrozenFrameTest, InsertModeLengthensTheBlockAndReportsAHeldSpan) {
  HeldBlock block;
  SFrozenFrame result;
  // Block 6000 lies behind the first hold of 1000, so the held source frame, which is also the ID,
  // is 5000. The length becomes 10000 + 1000 + 500.
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(6000.0), TimeKey(500.0), false, &result));
  EXPECT_DOUBLE_EQ(result.frozenID.Value(), 5000.0);
  EXPECT_DOUBLE_EQ(result.blockStart.Value(), 6000.0);
  EXPECT_DOUBLE_EQ(result.blockDuration.Value(), 500.0);
  EXPECT_DOUBLE_EQ(block.duration->GetFileDuration().Value(), 11500.0);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 11500.0);
  ASSERT_EQ(block.video->stretches.size(), 1u);
  const auto& [file, source] = block.video->stretches[0];
  ASSERT_EQ(file.infos.size(), 1u);
  // An insertion is reported as an empty old span that grows to 500. The hold flag tells the media
  // attribute that the added time is a held frame and not slowed source.
  EXPECT_DOUBLE_EQ(file.infos[0].oldStart.Value(), 6000.0);
  EXPECT_DOUBLE_EQ(file.infos[0].oldEnd.Value(), 6000.0);
  EXPECT_DOUBLE_EQ(file.infos[0].newLength.Value(), 500.0);
  EXPECT_TRUE(file.infos[0].hold);
  EXPECT_TRUE(source.infos[0].hold);
}

TEST(FrozenFrameTest, CoverModeKeepsTheBlockLengthAndReportsNothing) {
  TestBlock block(10000.0, true);
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), true, nullptr));
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 10000.0);
  EXPECT_TRUE(block.video->stretches.empty());
  const auto& frame = *block.duration->GetFrozenFrame(TimeKey(2000.0));
  // The frame inserts nothing, so its 1000 ms of block length come wholly from the source it
  // covers.
  EXPECT_DOUBLE_EQ(frame.mInsertedDuration.Value(), 0.0);
  EXPECT_DOUBLE_EQ(frame.BlockLength().Value(), 1000.0);
}

TEST(FrozenFrameTest, AddingWhereAFrameIsHeldAlreadyIsRefusedAndChangesNoDuration) {
  HeldBlock block;
  // Everything the duration serializes is in this text, so one comparison at the end shows that no
  // refused call changed any of it.
  const std::string before = DurationJson(*block.duration);
  // Strictly inside, at the frame's start (its own ID), at the end of a frame covering nothing
  // (the same ID again), and with no length.
  for (double at : {2500.0, 2000.0, 3000.0}) {
    SCOPED_TRACE(at);
    EXPECT_FALSE(block.duration->AddFrozenFrame(TimeKey(at), TimeKey(500.0), false, nullptr));
    EXPECT_FALSE(block.duration->AddFrozenFrame(TimeKey(at), TimeKey(500.0), true, nullptr));
  }
  EXPECT_FALSE(block.duration->AddFrozenFrame(TimeKey(6000.0), TimeKey(0.0), false, nullptr));
  // The command form answers a refused edit with a null command, so there is nothing to undo.
  EXPECT_FALSE(block.duration->AddFrozenFrameCommand(TimeKey(2000.0), TimeKey(500.0), false, nullptr));
  EXPECT_EQ(DurationJson(*block.duration), before);
  EXPECT_TRUE(block.video->stretches.empty());
  EXPECT_EQ(block.duration->GetFrozenFrames().size(), 1u);
}

TEST(FrozenFrameTest, AFrameCanFollowOneThatCoversSourceAndCoverageStopsAtTheNextFrame) {
  TestBlock block(10000.0, true);
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), true, nullptr));
  // Source 3000 is the first frame after the cover and still free, so it can be held. The same
  // spot at the end of an inserted hold would give the ID of that hold again.
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(3000.0), TimeKey(500.0), false, nullptr));
  EXPECT_EQ(block.duration->GetFrozenFrames().size(), 2u);
  // The next frame starts right where the cover ends, which leaves no source to cover further.
  EXPECT_EQ(TrimLimit(*block.duration, 2000.0, BlockSide::End, true).second, 0.0);

  // A cover reaching into a later frame ends where that frame starts.
  TestBlock later(10000.0, true);
  ASSERT_TRUE(later.duration->AddFrozenFrame(TimeKey(5000.0), TimeKey(1000.0), false, nullptr));
  // The cover asks for 4000 to 7000 but is cut to 1000 ms. The frame at 5000 keeps its own hold,
  // and the two show up as separate segments.
  ASSERT_TRUE(later.duration->AddFrozenFrame(TimeKey(4000.0), TimeKey(3000.0), true, nullptr));
  EXPECT_DOUBLE_EQ(later.duration->GetFrozenFrame(TimeKey(4000.0))->CoveredEnd().Value(), 5000.0);
  EXPECT_EQ(blocktest::Segments(*later.duration),
            (std::vector<SegmentRow>{{0, 4000, 0, 4000, false},
                                     {4000, 1000, 4000, 1000, true},
                                     {5000, 1000, 5000, 1000, true},
                                     {6000, 5000, 6000, 5000, false}}));
}

TEST(FrozenFrameTest, ReversedBlocksGiveTheBlockTimeOfTheFrameEnd) {
  HeldBlock block;
  ASSERT_TRUE(block.duration->SetReverse(true));
  // Played backwards, the hold from 2000 to 3000 starts at 11000 - 3000 = 8000.
  EXPECT_DOUBLE_EQ(block.duration->GetFrozenFrames()[0].blockStart.Value(), 8000.0);
  SFrozenFrame info;
  // The ID is the input of the query; the other fields are filled in by it. The start comes back
  // in source order, 2000, although the block is reversed.
  info.frozenID = 2000.0;
  ASSERT_TRUE(block.duration->GetFrozenFrameInfo(info));
  EXPECT_DOUBLE_EQ(info.blockStart.Value(), 2000.0);
  SFrozenFrame result;
  // Reversed block 1000 is 10000 in source order, and without the hold before it that is source
  // 9000. With the length now 11500, the new hold ends at 10500, which reads as block 1000 again.
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(1000.0), TimeKey(500.0), false, &result));
  EXPECT_DOUBLE_EQ(result.frozenID.Value(), 9000.0);
  EXPECT_DOUBLE_EQ(result.blockStart.Value(), 1000.0);
}

TEST(FrozenFrameTest, TheFrameTimeOfTheVideoStreamBoundsTrims) {
  struct Case {
    Rational rate;
    double frameMs;
  };
  // The frame time is cut to whole milliseconds: 1001 * 1000 / 30000 is 33.37 and counts as 33,
  // and 1000 / 24 counts as 41. Without a stream it is 10.
  for (const Case& c : {Case{Rational(0, 0), 10.0}, Case{Rational(25, 1), 40.0}, Case{Rational(30000, 1001), 33.0},
                        Case{Rational(24, 1), 41.0}, Case{Rational(60, 1), 16.0}}) {
    SCOPED_TRACE(c.frameMs);
    HeldBlock block(c.rate);
    // Moving the start later may shorten the hold down to one frame: at 25 frames per second the
    // limit is 1000 - 40 = 960. Moving it earlier has no bound.
    EXPECT_EQ(TrimLimit(*block.duration, 2000.0, BlockSide::Start, false),
              std::make_pair(ValueKey::Lowest().Value(), 1000.0 - c.frameMs));
  }
}

TEST(FrozenFrameTest, TrimLimitsKeepOneFrameAndCoverNoFurtherThanThePlainSourceAfter) {
  HeldBlock block;
  // Without cover the hold may shrink to one frame of 10 ms and grow without bound. With cover the
  // growth ends with the source: 10000 - 2000 = 8000.
  EXPECT_EQ(TrimLimit(*block.duration, 2000.0, BlockSide::End, false), std::make_pair(-990.0, ValueKey::Max().Value()));
  EXPECT_EQ(TrimLimit(*block.duration, 2000.0, BlockSide::End, true), std::make_pair(-990.0, 8000.0));
  // The block now ends at 6000, which is source 5000, so 3000 of source is left to cover.
  ASSERT_TRUE(block.duration->Trim(BlockSide::End, TimeKey(-5000.0)));
  EXPECT_EQ(TrimLimit(*block.duration, 2000.0, BlockSide::End, true), std::make_pair(-990.0, 3000.0));
  // A frame that only covers can grow at its start alone.
  TestBlock cover(10000.0, true);
  ASSERT_TRUE(cover.duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), true, nullptr));
  // The bound is the inserted time less one frame, 0 - 10 = -10, so the start has to move earlier
  // by at least one frame.
  EXPECT_DOUBLE_EQ(TrimLimit(*cover.duration, 2000.0, BlockSide::Start, false).second, -10.0);
  // Reversed: the other source side, exchanged and negated.
  ASSERT_TRUE(block.duration->SetReverse(true));
  // The block's start is the source's end here. That side allows -990 up to the maximum; negated
  // and exchanged this becomes minus the maximum up to 990.
  EXPECT_EQ(TrimLimit(*block.duration, 2000.0, BlockSide::Start, false), std::make_pair(-ValueKey::Max().Value(), 990.0));
  EXPECT_EQ(TrimLimit(*block.duration, 2000.0, BlockSide::End, false), std::make_pair(-990.0, -ValueKey::Lowest().Value()));
}

TEST(FrozenFrameTest, TrimsMoveTheHoldOrTheCoverage) {
  HeldBlock block;
  // Looks the frame up again for each check, so that no reference is kept across an edit.
  auto frame = [&] { return block.duration->GetFrozenFrame(TimeKey(2000.0)); };
  // The same delta has opposite effects on the two sides: 200 at the start shortens the hold to
  // 800, and 200 at the end brings it back to 1000.
  ASSERT_TRUE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::Start, TimeKey(200.0), false));
  EXPECT_DOUBLE_EQ(frame()->mInsertedDuration.Value(), 800.0);
  ASSERT_TRUE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::End, TimeKey(200.0), false));
  EXPECT_DOUBLE_EQ(frame()->mInsertedDuration.Value(), 1000.0);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 11000.0);

  // Covering more keeps the block's length; shrinking by less than the cover moves its end.
  ASSERT_TRUE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::End, TimeKey(500.0), true));
  EXPECT_DOUBLE_EQ(frame()->mCoverageSourceFileDuration.Value(), 500.0);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 11000.0);
  ASSERT_TRUE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::End, TimeKey(-200.0), true));
  EXPECT_DOUBLE_EQ(frame()->mCoverageSourceFileDuration.Value(), 300.0);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 11000.0);
  // Shrinking by more uncovers it all and takes the rest from the held time.
  ASSERT_TRUE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::End, TimeKey(-500.0), true));
  EXPECT_DOUBLE_EQ(frame()->mCoverageSourceFileDuration.Value(), 0.0);
  EXPECT_DOUBLE_EQ(frame()->mInsertedDuration.Value(), 800.0);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 10800.0);

  // A delta of 0 is refused as no edit, by the plain call and by the command.
  EXPECT_FALSE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::End, TimeKey(0.0), false));
  EXPECT_FALSE(block.duration->TrimFrozenFrameCommand(TimeKey(2000.0), BlockSide::End, TimeKey(0.0), false));
}

TEST(FrozenFrameTest, AReversedBlockAcceptsEveryDeltaOfTheRangeItOffers) {
  HeldBlock block;
  ASSERT_TRUE(block.duration->SetReverse(true));
  // Uses the very upper bound offered for a reversed start, 990, and leaves the one frame of 10
  // ms. Deltas keep their block-time meaning: later at the start shortens, later at the end
  // lengthens.
  ASSERT_TRUE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::Start, TimeKey(990.0), false));
  EXPECT_DOUBLE_EQ(block.duration->GetFrozenFrame(TimeKey(2000.0))->mInsertedDuration.Value(), 10.0);
  ASSERT_TRUE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::End, TimeKey(300.0), false));
  EXPECT_DOUBLE_EQ(block.duration->GetFrozenFrame(TimeKey(2000.0))->mInsertedDuration.Value(), 310.0);
}

TEST(FrozenFrameTest, ReleaseMovesThePlayedRangeByTheHoldBeforeIt) {
  HeldBlock straddled;
  // The played range now begins 500 ms into the hold.
  ASSERT_TRUE(straddled.duration->Trim(BlockSide::Start, TimeKey(2500.0)));
  ASSERT_TRUE(straddled.duration->CanReleaseFrozenFrame(TimeKey(2000.0)));
  ASSERT_TRUE(straddled.duration->ReleaseFrozenFrame(TimeKey(2000.0)));
  // Those 500 ms before the start vanish with the hold, so the start moves from 2500 back to 2000
  // and the block plays source 2000 to 10000.
  EXPECT_DOUBLE_EQ(straddled.duration->GetValidFileStart().Value(), 2000.0);
  EXPECT_DOUBLE_EQ(straddled.duration->GetPlayDuration().Value(), 8000.0);
  EXPECT_DOUBLE_EQ(straddled.duration->BlockToSourceFile(TimeKey(0.0), false).Value(), 2000.0);

  TestBlock after(10000.0, true);
  ASSERT_TRUE(after.duration->AddFrozenFrame(TimeKey(8000.0), TimeKey(1000.0), false, nullptr));
  // Played is 0 to 6000 and the hold starts at 8000, so releasing it changes neither the start nor
  // the length.
  ASSERT_TRUE(after.duration->Trim(BlockSide::End, TimeKey(-5000.0)));
  ASSERT_TRUE(after.duration->ReleaseFrozenFrame(TimeKey(8000.0)));
  EXPECT_DOUBLE_EQ(after.duration->GetPlayDuration().Value(), 6000.0);
  EXPECT_DOUBLE_EQ(after.duration->GetValidFileStart().Value(), 0.0);
}

TEST(FrozenFrameTest, AFrameHoldingTheWholePlayedRangeStaysThroughReleaseAndClear) {
  HeldBlock block;
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(6000.0), TimeKey(500.0), false, nullptr));
  // With both holds the block is 11500 long. The trims leave 2200 to 2800, wholly inside the first
  // hold, so releasing that one would leave nothing to play.
  ASSERT_TRUE(block.duration->Trim(BlockSide::Start, TimeKey(2200.0)));
  ASSERT_TRUE(block.duration->Trim(BlockSide::End, TimeKey(-8700.0)));
  ASSERT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 600.0);
  EXPECT_FALSE(block.duration->CanReleaseFrozenFrame(TimeKey(2000.0)));
  EXPECT_FALSE(block.duration->ReleaseFrozenFrame(TimeKey(2000.0)));
  // Clearing succeeds although one frame stays: the hold at 5000 goes, and the one filling the
  // played range is kept.
  ASSERT_TRUE(block.duration->ClearFrozenFrames());
  auto frames = block.duration->GetFrozenFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_DOUBLE_EQ(frames[0].frozenID.Value(), 2000.0);
  // The played range keeps its place inside the kept hold.
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 600.0);
  EXPECT_DOUBLE_EQ(block.duration->GetValidFileStart().Value(), 2200.0);

  TestBlock empty(10000.0, true);
  // Having no frames to clear counts as success, and the command form still returns a command.
  EXPECT_TRUE(empty.duration->ClearFrozenFrames());
  EXPECT_TRUE(empty.duration->ClearFrozenFramesCommand());
}

TEST(FrozenFrameTest, ClearGivesBackEveryOtherHold) {
  HeldBlock block;
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(6000.0), TimeKey(500.0), false, nullptr));
  block.video->Clear();
  ASSERT_TRUE(block.duration->ClearFrozenFrames());
  EXPECT_TRUE(block.duration->GetFrozenFrames().empty());
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 10000.0);
  EXPECT_DOUBLE_EQ(block.duration->GetFileDuration().Value(), 10000.0);
  // One report covers the whole clearing, with one entry for each of the two released holds.
  ASSERT_EQ(block.video->stretches.size(), 1u);
  EXPECT_EQ(block.video->stretches[0].first.infos.size(), 2u);
}

TEST(FrozenFrameTest, CallerErrorsThrowAndLeaveTheBlockAsItWas) {
  HeldBlock block;
  // Created after the block, so messages from the setup are not counted among the three expected
  // below.
  blocktest::LogCapture log(LOG_ERR);
  const std::string before = DurationJson(*block.duration);
  // Each call breaks a different rule: a time beyond the block's 11000, a trim beyond the limit of
  // 990 and an ID that no frame has. Each throws and logs one error.
  EXPECT_EQ(ErrorOf([&] { block.duration->AddFrozenFrameCommand(TimeKey(20000.0), TimeKey(500.0), false, nullptr); }),
            "AddFrozenFrame Check Error.");
  EXPECT_EQ(ErrorOf([&] { block.duration->TrimFrozenFrameCommand(TimeKey(2000.0), BlockSide::Start, TimeKey(995.0), false); }),
            "TrimFrozenFrame: Limit Check Error.");
  EXPECT_EQ(ErrorOf([&] { block.duration->ReleaseFrozenFrame(TimeKey(1234.0)); }), "GetFrozenFrame: Wrong frozen ID.");
  EXPECT_EQ(DurationJson(*block.duration), before);
  EXPECT_EQ(blocktest::LogCapture::lines().size(), 3u);
}

TEST(FrozenFrameTest, WithoutCurveThereAreNoFrozenFrames) {
  TestBlock block(10000.0, false);
  EXPECT_FALSE(block.duration->AddFrozenFrameCommand(TimeKey(2000.0), TimeKey(500.0), false, nullptr));
  EXPECT_FALSE(block.duration->ClearFrozenFramesCommand());
  // No frame has this ID, yet the call returns false and does not throw, since the missing curve
  // already settles the answer.
  EXPECT_FALSE(block.duration->TrimFrozenFrame(TimeKey(2000.0), BlockSide::End, TimeKey(10.0), false));
  EXPECT_EQ(TrimLimit(*block.duration, 2000.0, BlockSide::End, false), std::make_pair(0.0, 0.0));
  EXPECT_TRUE(block.duration->GetFrozenFrames().empty());
}

TEST(FrozenFrameTest, FrontEndsMakeUndoableCommands) {
  HeldBlock block;
  auto command = block.duration->AddFrozenFrameCommand(TimeKey(6000.0), TimeKey(500.0), false, nullptr);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetName(), "CopyBlockAttributeCmdBlockDuration::AddFrozenFrame");
  // Inserting a hold changes the block's length, and the event has to say so to its listeners.
  EXPECT_TRUE(std::dynamic_pointer_cast<AttributeEvent>(command->GetEvent())->affectBlockDuration);
  // Undoing leaves the one frame of the setup, and executing again brings the second back.
  command->Unexecute();
  EXPECT_EQ(block.duration->GetFrozenFrames().size(), 1u);
  command->Execute(false);
  EXPECT_EQ(block.duration->GetFrozenFrames().size(), 2u);
  auto release = block.duration->ReleaseFrozenFrameCommand(TimeKey(2000.0));
  ASSERT_TRUE(release);
  EXPECT_EQ(release->GetName(), "CopyBlockAttributeCmdBlockDuration::ReleaseFrozenFrame");
  // Both frames are present before the release, so undoing it has to give two again.
  release->Unexecute();
  EXPECT_EQ(block.duration->GetFrozenFrames().size(), 2u);
}
