// Cut, trim, play duration and reverse, and the undo commands of the block duration's edits.
#include <gtest/gtest.h>

#include "Attribute/BlockAttribute/CopyBlockAttributeCmd.h"
#include "Attribute/Effect.h"
#include "plugin_base/EffectSetting.h"
#include "BlockTestUtil.h"
#include "engine/Attribute/EffectTestKinds.h"

using namespace blocktest;

namespace {

// The null third argument leaves the duration without an owner, so direct edits such as Trim and
// AddFrozenFrame work on it while TrimCommand returns null. Tests that need commands or the
// recorded notices use TestBlock instead.
std::shared_ptr<BlockDuration> BlockEditNewDuration(double defaultMs, bool withCurve = true) {
  return std::dynamic_pointer_cast<BlockDuration>(BlockDuration::Create(TimeKey(defaultMs), withCurve, nullptr));
}

// The two values are offsets from the edge's present position, not absolute times, and a negative
// one moves the edge towards earlier time. That is why the start limits of a 10000 ms block shift
// from 0..9990 to -2000..7990 once 2000 ms are trimmed off.
std::pair<double, double> Limits(BlockDuration& duration, BlockSide side) {
  TimeKey low, high;
  duration.GetTrimLimit(side, low, high);
  return {low.Value(), high.Value()};
}

// Gives the part of the source block still in play, in source time. The range does not turn with
// the playing direction, so a start trim of a reversed block shows up in its second value.
std::pair<double, double> PlayedSourceBlock(const BlockDuration& duration) {
  return {duration.GetValidSourceBlockStart().Value(), duration.validSourceBlockEnd().Value()};
}

// Checks one reported cut: the source range is the block before the edit, from 0 to its old
// length, and the target range is what remains of it. In these tests shiftOnly is true for a trim
// and false for a cut.
void ExpectCut(const CutInfo& info, double end, double targetStart, double targetEnd, bool flag) {
  EXPECT_DOUBLE_EQ(info.sourceStart.Value(), 0.0);
  EXPECT_DOUBLE_EQ(info.sourceEnd.Value(), end);
  EXPECT_DOUBLE_EQ(info.targetStart.Value(), targetStart);
  EXPECT_DOUBLE_EQ(info.targetEnd.Value(), targetEnd);
  EXPECT_EQ(info.shiftOnly, flag);
}

}  // namespace

TEST(BlockEditTest, TrimLimitsKeepTenMillisecondsAndStayInsideTheSource) {
  auto duration = BlockEditNewDuration(10000.0);
  EXPECT_EQ(Limits(*duration, BlockSide::Start), std::make_pair(0.0, 9990.0));
  EXPECT_EQ(Limits(*duration, BlockSide::End), std::make_pair(-9990.0, 0.0));
  // Trimming 2000 ms leaves 8000 ms in play. The start can then go back by those 2000 ms, or
  // forward by 8000 - 10 = 7990 ms before less than ten milliseconds would remain.
  ASSERT_TRUE(duration->Trim(BlockSide::Start, TimeKey(2000.0)));
  EXPECT_EQ(PlayedSourceBlock(*duration), std::make_pair(2000.0, 10000.0));
  EXPECT_EQ(Limits(*duration, BlockSide::Start), std::make_pair(-2000.0, 7990.0));

  auto still = BlockEditNewDuration(10000.0, false);
  EXPECT_EQ(Limits(*still, BlockSide::Start).second, 9990.0);
  EXPECT_EQ(Limits(*still, BlockSide::End).first, -9990.0);
  // Without a curve the end has no source edge to stop at, so its upper limit is the largest value
  // there is. The ten-millisecond minimum still holds on both sides.
  EXPECT_EQ(Limits(*still, BlockSide::End).second, ValueKey::Max().Value());
}

TEST(BlockEditTest, TrimOutsideItsLimitsChangesNothingAndZeroChangesNothingEither) {
  auto duration = BlockEditNewDuration(10000.0);
  const std::string before = DurationJson(*duration);
  // The end already lies on the source's end, so even 1 ms outwards is refused. For the start,
  // 9995 exceeds the limit of 9990. An offset of 0 is within the limits but also returns false,
  // because false means that nothing changed.
  EXPECT_FALSE(duration->Trim(BlockSide::End, TimeKey(1.0)));
  EXPECT_FALSE(duration->Trim(BlockSide::Start, TimeKey(9995.0)));
  EXPECT_FALSE(duration->Trim(BlockSide::Start, TimeKey(0.0)));
  // Comparing the whole serialized state catches a refused trim that altered something before it
  // gave up, which the return value alone would not show.
  EXPECT_EQ(DurationJson(*duration), before);
  TestBlock block(10000.0, true);
  // The command form reports an edit without effect as a null command, so no empty step reaches an
  // undo list.
  EXPECT_FALSE(block.duration->TrimCommand(BlockSide::End, TimeKey(0.0)));
}

TEST(BlockEditTest, TrimOfAReversedBlockWorksOnTheOtherSourceEdge) {
  TestBlock block(10000.0, true);
  ASSERT_TRUE(block.duration->SetReverse(true));
  // Empties the recorder after the set-up, so the count of cuts below covers the trim alone.
  block.video->Clear();
  ASSERT_TRUE(block.duration->Trim(BlockSide::Start, TimeKey(1000.0)));
  // In reverse the block begins with the last source frames, so taking 1000 ms off its start
  // lowers the source end from 10000 to 9000 and leaves the source start at 0.
  EXPECT_EQ(PlayedSourceBlock(*block.duration), std::make_pair(0.0, 9000.0));
  ASSERT_EQ(block.video->cuts.size(), 1u);
  ExpectCut(block.video->cuts[0].first, 10000.0, 0.0, 9000.0, true);
  ExpectCut(block.video->cuts[0].second, 10000.0, 0.0, 9000.0, true);
}

TEST(BlockEditTest, TrimWithoutCurveResizesTheWholeBlock) {
  TestBlock block(10000.0, false);
  // A positive offset at the end lengthens the block: 10000 + 2000 = 12000. With a curve the same
  // call would be refused, as the source ends at 10000.
  ASSERT_TRUE(block.duration->Trim(BlockSide::End, TimeKey(2000.0)));
  EXPECT_DOUBLE_EQ(block.duration->GetSourceBlockDuration().Value(), 12000.0);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 12000.0);
  ASSERT_EQ(block.video->cuts.size(), 1u);
  // The target end may lie beyond the source end here: the old range is 0..10000 and the new one
  // 0..12000.
  ExpectCut(block.video->cuts[0].first, 10000.0, 0.0, 12000.0, true);
}

TEST(BlockEditTest, CutsStayTenMillisecondsInsideAndMovePastFrozenFrames) {
  auto duration = BlockEditNewDuration(10000.0);
  // The hold covers 2000..3000 in block time and makes the block 11000 ms long. The refused cut
  // near the end is therefore measured from 11000, not from the source's 10000.
  ASSERT_TRUE(duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), false, nullptr));
  EXPECT_FALSE(duration->CanCut(TimeKey(5.0)));
  EXPECT_FALSE(duration->CanCut(TimeKey(11000.0 - 5.0)));
  EXPECT_TRUE(duration->CanCut(TimeKey(5000.0)));
  // A time inside the hold moves to the hold's end, so 2500 becomes 3000 and the held frame is not
  // split. A time before the hold, such as 1500, stays as it is.
  EXPECT_DOUBLE_EQ(duration->GetCutTime(TimeKey(2500.0)).Value(), 3000.0);
  EXPECT_DOUBLE_EQ(duration->GetCutTime(TimeKey(1500.0)).Value(), 1500.0);
}

TEST(BlockEditTest, CutKeepingTheStartEndsTheBlockAtTheCut) {
  TestBlock block(10000.0, true);
  // The side names the part that is kept, not the part that is removed: Start keeps 0..4000 and
  // drops the rest.
  ASSERT_TRUE(block.duration->Cut(TimeKey(4000.0), BlockSide::Start));
  EXPECT_EQ(PlayedSourceBlock(*block.duration), std::make_pair(0.0, 4000.0));
  ASSERT_EQ(block.video->cuts.size(), 1u);
  ExpectCut(block.video->cuts[0].first, 10000.0, 0.0, 4000.0, false);
  ExpectCut(block.video->cuts[0].second, 10000.0, 0.0, 4000.0, false);
}

TEST(BlockEditTest, CutKeepingTheEndDropsTheFrozenFramesBeforeIt) {
  TestBlock block(10000.0, true);
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), false, nullptr));
  block.video->Clear();
  // Block time 5000 includes the 1000 ms hold, so it stands for source time 4000. Keeping the end
  // leaves 11000 - 5000 = 6000 ms, and the new block time 0 maps to 4000 in the file.
  ASSERT_TRUE(block.duration->Cut(TimeKey(5000.0), BlockSide::End));
  EXPECT_TRUE(block.duration->GetFrozenFrames().empty());
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 6000.0);
  EXPECT_DOUBLE_EQ(block.duration->BlockToSourceFile(TimeKey(0.0), false).Value(), 4000.0);
  ASSERT_GE(block.video->stretches.size(), 1u);
  // The hold's removal is reported as a stretch of 2000..3000 to length 0, apart from the cut
  // itself. Listeners need both, since the cut alone says nothing of the time that the hold took
  // up.
  const auto& removed = block.video->stretches[0];
  ASSERT_EQ(removed.first.infos.size(), 1u);
  EXPECT_DOUBLE_EQ(removed.first.infos[0].oldStart.Value(), 2000.0);
  EXPECT_DOUBLE_EQ(removed.first.infos[0].oldEnd.Value(), 3000.0);
  EXPECT_DOUBLE_EQ(removed.first.infos[0].newLength.Value(), 0.0);
  ASSERT_EQ(block.video->cuts.size(), 1u);
  EXPECT_FALSE(block.video->cuts[0].first.shiftOnly);
}

TEST(BlockEditTest, CutWithoutCurveShortensTheBlock) {
  TestBlock block(10000.0, false);
  // Keeping the end of a block without a curve leaves 10000 - 4000 = 6000 ms, and here the source
  // block itself shrinks along with the play duration.
  ASSERT_TRUE(block.duration->Cut(TimeKey(4000.0), BlockSide::End));
  EXPECT_DOUBLE_EQ(block.duration->GetSourceBlockDuration().Value(), 6000.0);
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 6000.0);
  ASSERT_EQ(block.video->cuts.size(), 1u);
  ExpectCut(block.video->cuts[0].first, 10000.0, 4000.0, 10000.0, false);
  ExpectCut(block.video->cuts[0].second, 10000.0, 4000.0, 10000.0, false);
}

TEST(BlockEditTest, PlayDurationStretchesTheCurveAndTheHolds) {
  TestBlock block(10000.0, true);
  ASSERT_TRUE(block.duration->AddFrozenFrame(TimeKey(2000.0), TimeKey(1000.0), false, nullptr));
  block.video->Clear();
  // The block plays for 11000 ms with its hold, so 22000 halves the speed: the 10000 ms of source
  // take 20000 and the hold grows from 1000 to 2000. Scaling the curve alone would miss the
  // requested length.
  ASSERT_TRUE(block.duration->SetPlayDuration(TimeKey(22000.0)));
  EXPECT_DOUBLE_EQ(block.curve()->GetBaseSpeed().Value(), 0.5);
  EXPECT_DOUBLE_EQ(block.duration->GetFrozenFrames()[0].blockDuration.Value(), 2000.0);
  EXPECT_NEAR(block.duration->GetPlayDuration().Value(), 22000.0, 1e-6);
  EXPECT_NEAR(block.duration->GetSourceBlockDuration().Value(), 22000.0, 1e-6);
  ASSERT_EQ(block.video->stretches.size(), 1u);
  const auto& source = block.video->stretches[0].second.infos;
  ASSERT_EQ(source.size(), 1u);
  EXPECT_DOUBLE_EQ(source[0].oldEnd.Value(), 11000.0);
  EXPECT_DOUBLE_EQ(source[0].newLength.Value(), 22000.0);
  // Asking for the length the block already has changes nothing and returns false.
  EXPECT_FALSE(block.duration->SetPlayDuration(TimeKey(22000.0)));
  // A play duration of 0 would divide the speed by 0.
  EXPECT_FALSE(block.duration->SetPlayDuration(TimeKey(0.0)));
}

TEST(BlockEditTest, ReverseIsSetOnceAndOnlyWithACurve) {
  TestBlock block(10000.0, true);
  // The command form applies the change at once, without Execute, which is why the plain setter
  // right after it finds nothing left to do.
  ASSERT_TRUE(block.duration->SetReverseCommand(true));
  EXPECT_FALSE(block.duration->SetReverse(true));
  EXPECT_FALSE(block.duration->SetReverseCommand(true));
  EXPECT_TRUE(block.duration->ResetReverse());
  EXPECT_FALSE(block.duration->ResetReverseCommand());
  auto still = BlockEditNewDuration(10000.0, false);
  EXPECT_FALSE(still->SetReverse(true));
}

TEST(BlockEditTest, CommandsUndoAndRedoByStateSwapAnnouncingTheSameEvent) {
  TestBlock block(10000.0, true);
  // TrimCommand has already trimmed the block when it returns; the command holds the states to
  // swap. The first Execute must therefore leave 9000 and not trim a second time to 8000.
  auto command = block.duration->TrimCommand(BlockSide::Start, TimeKey(1000.0));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetName(), "CopyBlockAttributeCmdBlockDuration::Trim");
  auto event = std::dynamic_pointer_cast<AttributeEvent>(command->GetEvent());
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->affectTimelineBlock && event->affectDataOrganization && event->affectGLCtrlGraph &&
              event->affectBlockDuration);
  // Making the command sends no event. Execute, Unexecute and the second Execute send one each,
  // which gives the three counted below.
  EXPECT_TRUE(block.sent.empty());
  EXPECT_TRUE(command->Execute(true));
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 9000.0);
  EXPECT_TRUE(command->Unexecute());
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 10000.0);
  EXPECT_TRUE(command->Execute(false));
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 9000.0);
  ASSERT_EQ(block.sent.size(), 3u);
  // This compares pointers: the redo sends the very event object that GetEvent returned, not an
  // equal one built anew.
  EXPECT_EQ(block.sent[0], event);
  EXPECT_EQ(block.sent[2], event);

  auto reverse = block.duration->SetReverseCommand(true);
  ASSERT_TRUE(reverse);
  // Reversing changes the direction but not the length, so its event must not claim a changed
  // duration.
  EXPECT_FALSE(std::dynamic_pointer_cast<AttributeEvent>(reverse->GetEvent())->affectBlockDuration);
}

TEST(BlockEditTest, ABlockDurationWithoutOwnerRefusesUndoableEdits) {
  auto duration = BlockEditNewDuration(10000.0);
  // The refusal comes before the edit: the length is still 10000 afterwards, so no change is left
  // behind that could not be undone.
  EXPECT_FALSE(duration->TrimCommand(BlockSide::Start, TimeKey(1000.0)));
  EXPECT_DOUBLE_EQ(duration->GetPlayDuration().Value(), 10000.0);
  duration->BeginContinuous("drag");
  EXPECT_FALSE(duration->EndContinuous(true));
}

TEST(BlockEditTest, AContinuousEditUndoesToTheStateBeforeItsFirstBegin) {
  TestBlock block(10000.0, true);
  LogCapture log(LOG_WARN);
  block.duration->BeginContinuous("first");
  ASSERT_TRUE(block.duration->Trim(BlockSide::Start, TimeKey(1000.0)));
  // A second begin while one is open logs a warning but keeps the first snapshot. The two trims
  // bring the block to 8000, and ending without a commit returns it to 10000, not to the 9000 at
  // the second begin.
  block.duration->BeginContinuous("second");
  ASSERT_TRUE(block.duration->Trim(BlockSide::Start, TimeKey(1000.0)));
  EXPECT_EQ(LogCapture::lines(), std::vector<std::string>{"Last continous setting is not finished: first, new: second"});
  EXPECT_FALSE(block.duration->EndContinuous(false));
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 10000.0);
  // Rolling back yields no command but still sends one event, as the visible state has changed.
  // Another end with nothing open returns null.
  EXPECT_EQ(block.sent.size(), 1u);
  EXPECT_FALSE(block.duration->EndContinuous(true));

  block.duration->BeginContinuous("drag");
  ASSERT_TRUE(block.duration->Trim(BlockSide::End, TimeKey(-500.0)));
  // Ending with true keeps the edit, 9500 ms here, and returns one command that undoes the whole
  // drag.
  auto command = block.duration->EndContinuous(true);
  ASSERT_TRUE(command);
  command->Unexecute();
  EXPECT_DOUBLE_EQ(block.duration->GetPlayDuration().Value(), 10000.0);
}

TEST(BlockEditTest, EverySettingOfTheBlockFollowsATrimInItsOwnTimeReference) {
  // The settings must hang on an effect inside the media attribute, because a trim reaches them
  // through the attribute that owns the duration.
  auto media = std::make_shared<VideoAttribute>(nullptr, nullptr, EffectList{});
  auto effect = effecttest::MakeKind("effect-uuid", effecttest::Bare())->Make(media.get());
  media->AppendAddedEffect(effect);
  auto blockTime = std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(10000.0), 0, nullptr,
                                                        nullptr, nullptr, effect.get());
  auto fileTime = std::make_shared<EffectSetting<int>>(REFERENCE_FILE_TIME, TimeKey(10000.0), 0, nullptr, nullptr,
                                                       nullptr, effect.get());
  effect->AddSetting(blockTime);
  effect->AddSetting(fileTime);
  auto attribute = BlockAttribute::Create(nullptr, TimeKey(10000.0), true, {media});
  auto duration = std::dynamic_pointer_cast<BlockDuration>(attribute->GetBlockDuration());
  // The 500 ms hold lengthens the block to 10500, which is the end both settings are expected to
  // have after the trim.
  ASSERT_TRUE(duration->AddFrozenFrame(TimeKey(1000.0), TimeKey(500.0), false, nullptr));
  ASSERT_TRUE(duration->Trim(BlockSide::Start, TimeKey(2000.0)));
  EXPECT_DOUBLE_EQ(blockTime->GetValidStart().Value(), 2000.0);
  EXPECT_DOUBLE_EQ(blockTime->GetValidEnd().Value(), 10500.0);
  EXPECT_DOUBLE_EQ(fileTime->GetValidStart().Value(), 2000.0);
  EXPECT_DOUBLE_EQ(fileTime->GetValidEnd().Value(), 10500.0);

  // The undo snapshot clones the effects too: undoing a trim restores the settings' ranges.
  auto command = duration->TrimCommand(BlockSide::Start, TimeKey(100.0));
  ASSERT_TRUE(command);
  // The new trim counts from the edge already moved, 2000 + 100 = 2100. The settings are read
  // through pointers taken before the command, so the undo has to bring the range back in these
  // same objects.
  EXPECT_DOUBLE_EQ(duration->GetValidSourceBlockStart().Value(), 2100.0);
  EXPECT_DOUBLE_EQ(blockTime->GetValidStart().Value(), 2100.0);
  command->Unexecute();
  EXPECT_DOUBLE_EQ(duration->GetValidSourceBlockStart().Value(), 2000.0);
  EXPECT_DOUBLE_EQ(blockTime->GetValidStart().Value(), 2000.0);
}
