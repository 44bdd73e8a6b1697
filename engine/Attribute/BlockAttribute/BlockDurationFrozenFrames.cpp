// BlockDuration: frozen frames (held source frames), their edits and queries.
#include "Attribute/BlockAttribute/BlockCurveSpeed.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"

// The list follows the frame IDs, that is source order, even for a reversed block, and includes
// frames outside the played range.
std::vector<SFrozenFrame> BlockDuration::GetFrozenFrames() const {
  std::vector<SFrozenFrame> frames;
  for (const auto& [id, frame] : frozenFrames) {
    SFrozenFrame description;
    description.frozenID = id;
    description.blockDuration = frame->BlockLength();
    // In reverse the hold's later end plays first, so it gives the block start: with played range
    // 0..5000, a hold at 1000..1500 starts at block time 3500.
    description.blockStart = SourceBlockToBlock(reversePlay ? frame->BlockEnd() : frame->mSegmentBlockStart);
    frames.push_back(description);
  }
  return frames;
}

// The caller sets frozenID and the rest is filled in. An unknown ID throws in GetFrozenFrame, so a
// return is always true. blockStart counts from the start of the played range in source order, for
// reversed blocks as well.
bool BlockDuration::GetFrozenFrameInfo(SFrozenFrame& description) {
  auto frame = GetFrozenFrame(description.frozenID);
  description.blockStart = frame->mSegmentBlockStart - validSourceBlockStart;
  description.blockDuration = frame->BlockLength();
  return true;
}

// Without cover the hold is inserted and the block grows by duration. With cover the frame
// replaces the source that follows it and the block keeps its length. The refusals that return
// false all come before the first change, as CreateCommand requires.
bool BlockDuration::AddFrozenFrame(TimeKey blockTime, TimeKey duration, bool cover, SFrozenFrame* result) {
  if (!curveSpeed) return false;
  // A frame without length would break the segment table.
  if (!(duration > 0.0) || !duration.IsFinite()) return false;
  TimeKey s = BlockToSourceBlock(blockTime);
  if (s < validSourceBlockStart || s > validSourceBlockEnd()) ZENTIQ_BLOCK_FAIL("AddFrozenFrame Check Error.");
  if (s < validSourceBlockStart) s = validSourceBlockStart;
  if (s > validSourceBlockEnd()) s = validSourceBlockEnd();
  auto segment = GetSegFromSourceBlockTime(s);
  // Strictly inside a frozen segment there is no new source frame to hold. The segment's two edges
  // pass this test and are decided by the ID lookup below.
  if (segment && segment->frozenFrame && segment->blockStart < s && s < segment->BlockEnd()) return false;
  TimeKey id = SourceBlockToSourceFile(s, false);
  // The file position is read before the insertion, because the report below describes the change
  // in old time.
  TimeKey f = SourceBlockToFile(s);
  // At the start of a frame (or the end of one that covers nothing) the held time is that
  // frame's own ID: there is no new frame to add, so nothing may grow.
  if (frozenFrames.find(id) != frozenFrames.end()) return false;

  auto frame = std::make_shared<FrozenFrame>(owner, id, TimeKey(0.0));
  if (!cover) {
    frame->mInsertedDuration = duration;
    StretchedInfoVec fileInfos;
    // An insertion is told as an empty span at f that grows to duration; the last flag is true for
    // insertions and false for the other stretches reported here.
    fileInfos.infos.push_back({f, f, duration, true});
    StretchedInfoVec blockInfos;
    blockInfos.infos.push_back({s, s, duration, true});
    frozenFrames.emplace(id, frame);
    fileDuration += duration;
    validFileDuration += duration;
    RefreshSegments(true);
    NotifyStretch(fileInfos, blockInfos);
  } else {
    // duration is play time and coverage is source time, so the speed counts: at a constant speed
    // of 2, covering 1000 takes 2000 of source.
    TimeKey coverage = SourceBlockToSourceFile(TimeKey(s + duration), false) - id;
    // The covered span stops at the next frozen frame and at the end of the source.
    auto next = frozenFrames.upper_bound(id);
    if (next != frozenFrames.end()) coverage = ValueKey::MinOf(coverage, next->second->mCoverageSourceFileTime - id);
    coverage = ValueKey::MinOf(coverage, defaultDuration - id);
    // Nothing is left to cover when the frame sits at the very end of the source. The frame is not
    // yet in the map, so the block is unchanged.
    if (!(coverage > 0.0)) return false;
    frame->mCoverageSourceFileDuration = coverage;
    frozenFrames.emplace(id, frame);
    RefreshSegments(true);
  }
  // This has to follow RefreshSegments, since the new frame's place in the block is known only
  // once the table contains it.
  if (result) {
    result->frozenID = id;
    result->blockDuration = frame->BlockLength();
    result->blockStart = SourceBlockToBlock(reversePlay ? frame->BlockEnd() : frame->mSegmentBlockStart);
  }
  return true;
}

// Gives the range of deltas that TrimFrozenFrame accepts for the same side and cover. Positive
// means later in block time, and at least one video frame time, fr, must remain.
void BlockDuration::FrozenFrameTrimLimit(TimeKey id, BlockSide side, TimeKey& minDelta, TimeKey& maxDelta, bool cover) {
  if (!curveSpeed) {
    minDelta = 0.0;
    maxDelta = 0.0;
    return;
  }
  if (reversePlay) side = OtherSide(side);
  const double fr = FrameTimeMs();
  auto frame = GetFrozenFrame(id);
  auto segment = SegmentOf(frame, blockSegments);
  if (!segment) ZENTIQ_BLOCK_FAIL("Segment Search Error.");
  if (side == BlockSide::Start) {
    minDelta = ValueKey::Lowest();
    // Moving the start later shortens only the inserted time: with 1000 inserted and fr 40 the
    // limit is 960, or less when the played end is nearer. Moving it earlier inserts more time,
    // which has no limit.
    maxDelta = ValueKey::MinOf(frame->mInsertedDuration - fr, validSourceBlockEnd() - frame->mSegmentBlockStart - fr);
  } else {
    // The end may eat through covered and inserted time together: a segment of 1500 with fr 40
    // allows -1460. It must also stay one frame time after the played start.
    minDelta = ValueKey::MaxOf(-(segment->blockDuration - fr), validSourceBlockStart - frame->BlockEnd() + fr);
    if (!cover) {
      maxDelta = ValueKey::Max();
    } else {
      // Growing over source can use up only the plain segment right after the frame, and no more
      // than reaches the played end. If another frozen frame or the block's end follows, there is
      // nothing to take.
      maxDelta = 0.0;
      auto it = blockSegments.upper_bound(segment->blockStart);
      if (it != blockSegments.end() && !it->second->frozenFrame) maxDelta = it->second->blockDuration;
      if (frame->BlockEnd() + maxDelta > validSourceBlockEnd()) maxDelta = validSourceBlockEnd() - frame->BlockEnd();
    }
  }
  if (reversePlay) {
    TimeKey low = minDelta;
    minDelta = -maxDelta;
    maxDelta = -low;
  }
}

bool BlockDuration::TrimFrozenFrame(TimeKey id, BlockSide side, TimeKey delta, bool cover) {
  if (!curveSpeed) return false;
  // Nothing moves: no change to report, so the front end makes no empty undo step.
  if (delta == 0.0) return false;
  auto frame = GetFrozenFrame(id);
  auto segment = SegmentOf(frame, blockSegments);
  if (!segment) ZENTIQ_BLOCK_FAIL("TrimFrozenFrame: Can't find seg.");
  // Checked against the range the client gets for its own side and sign, so every delta that
  // FrozenFrameTrimLimit offers is accepted, reversed blocks included.
  TimeKey lowest, highest;
  FrozenFrameTrimLimit(id, side, lowest, highest, cover);
  if (delta < lowest || delta > highest) ZENTIQ_BLOCK_FAIL("TrimFrozenFrame: Limit Check Error.");
  // The swap comes only after the limit check, because FrozenFrameTrimLimit expects the client's
  // side and swaps it itself.
  if (reversePlay) {
    side = OtherSide(side);
    delta = -delta;
  }

  // Changes the inserted time by c, which may be negative. The reports are built first, while the
  // frame still has its old length and the segment its old position; total and played file time
  // change by the same amount.
  auto changeInserted = [&](const TimeKey& c) {
    StretchedInfoVec fileInfos;
    fileInfos.infos.push_back({segment->fileStart, TimeKey(segment->fileStart + frame->mInsertedDuration),
                               TimeKey(frame->mInsertedDuration + c), false});
    StretchedInfoVec blockInfos;
    blockInfos.infos.push_back({segment->blockStart, TimeKey(segment->blockStart + frame->mInsertedDuration),
                                TimeKey(frame->mInsertedDuration + c), false});
    frame->mInsertedDuration += c;
    fileDuration += c;
    validFileDuration += c;
    RefreshSegments(true);
    NotifyStretch(fileInfos, blockInfos);
  };

  // At the start the sign flips: moving it 200 later turns a hold of 1000 into 800. An end that
  // grows without cover simply inserts delta.
  if (side == BlockSide::Start || (!cover && delta > 0.0)) {
    changeInserted(side == BlockSide::Start ? TimeKey(-delta) : delta);
  } else if (delta > 0.0 || -delta < frame->mCoverageCurveDuration) {
    // The boundary between the frame and the source after it moves; the block keeps its length.
    TimeKey end = curveSpeed->BlockTimeToSourceFileTime(TimeKey(frame->CoveredCurveEnd() + delta));
    frame->mCoverageSourceFileDuration = end - frame->mCoverageSourceFileTime;
    RefreshSegments(true);
  } else {
    // All covered source plays again; the rest comes out of the inserted time.
    TimeKey c = delta + frame->mCoverageCurveDuration;
    frame->mCoverageSourceFileDuration = 0.0;
    changeInserted(c);
  }
  return true;
}

// A frame whose hold spans the whole played range must stay, or nothing would be left to play: a
// hold 1000..3000 with played range 1200..2800 gives false. Only the inserted time counts here,
// not the covered source.
bool BlockDuration::CanReleaseFrozenFrame(TimeKey id) {
  if (!curveSpeed) return false;
  auto frame = GetFrozenFrame(id);
  auto segment = SegmentOf(frame, blockSegments);
  if (!segment) ZENTIQ_BLOCK_FAIL("CanReleaseFrozenFrame: Can't find specified seg.");
  TimeKey a = segment->fileStart;
  TimeKey b = a + frame->mInsertedDuration;
  return !(a <= validFileStart && b >= validFileEnd());
}

bool BlockDuration::ReleaseFrozenFrame(TimeKey id) {
  if (!curveSpeed) return false;
  auto frame = GetFrozenFrame(id);
  auto segment = SegmentOf(frame, blockSegments);
  if (!segment) ZENTIQ_BLOCK_FAIL("ReleaseFrozenFrame: Can't find specified frozen.");
  TimeKey held = frame->mInsertedDuration;
  TimeKey a = segment->fileStart;
  TimeKey b = a + held;
  StretchedInfoVec fileInfos;
  fileInfos.infos.push_back({a, b, TimeKey(0.0), false});
  StretchedInfoVec blockInfos;
  blockInfos.infos.push_back({segment->blockStart, TimeKey(segment->blockStart + held), TimeKey(0.0), false});
  if (a <= validFileStart && b >= validFileEnd()) return false;

  fileDuration -= held;
  // The old bounds are copied because the branches below overwrite the fields they are compared
  // with.
  TimeKey vs = validFileStart;
  TimeKey ve = validFileEnd();
  // A hold before the played range only shifts it, and one inside only shortens it. One across the
  // start moves the start to where the hold began: with hold 800..1200 and start 1000, the start
  // becomes 800 and the length drops by 200. One across the end makes the range stop at a. A hold
  // behind the range changes neither.
  if (b <= vs) {
    validFileStart -= held;
  } else if (a < vs && vs < b) {
    validFileDuration -= b - vs;
    validFileStart = a;
  } else if (vs <= a && b <= ve) {
    validFileDuration -= held;
  } else if (a < ve && ve < b) {
    validFileDuration = a - vs;
  }
  frozenFrames.erase(segment->frozenFrame->mInsertdSourceFileTime);
  RefreshSegments(true);
  NotifyStretch(fileInfos, blockInfos);
  return true;
}

// Works like releasing each frame, but in one pass with one report and one rebuild. A frame whose
// hold fills the whole played range is kept, by the same test as in CanReleaseFrozenFrame.
bool BlockDuration::ClearFrozenFrames() {
  if (!curveSpeed) return false;
  StretchedInfoVec fileInfos;
  StretchedInfoVec blockInfos;
  std::shared_ptr<FileSegment> keptSegment;
  for (const auto& [start, segment] : fileSegments) {
    if (!segment->frozenFrame) continue;
    const FrozenFrame& frame = *segment->frozenFrame;
    TimeKey a = segment->fileStart;
    TimeKey b = a + frame.mInsertedDuration;
    if (a <= validFileStart && b >= validFileEnd()) {
      keptSegment = segment;
      continue;
    }
    fileInfos.infos.push_back({a, b, TimeKey(0.0), false});
    blockInfos.infos.push_back(
        {segment->blockStart, TimeKey(segment->blockStart + frame.mInsertedDuration), TimeKey(0.0), false});
    // The loop runs over fileSegments, which is not rebuilt until the end, so erasing from
    // frozenFrames here does not disturb it.
    frozenFrames.erase(frame.mInsertdSourceFileTime);
  }
  // The segments still are those of before the clear.
  if (keptSegment) {
    // The whole played range lies in the kept frame's hold. With every frame before it gone, the
    // hold now starts at its covered source's time; the range keeps its place inside the hold.
    validFileStart = keptSegment->sourceFileStart + (validFileStart - keptSegment->fileStart);
  } else {
    // Without frames, file time is source time, so the source times of the played ends become the
    // file range. Both ends must be read before the start is overwritten and the table rebuilt.
    TimeKey start = SourceBlockToSourceFile(validSourceBlockStart, false);
    validFileDuration = SourceBlockToSourceFile(validSourceBlockEnd(), false) - start;
    validFileStart = start;
  }
  fileDuration = defaultDuration;
  RefreshSegments(true);
  NotifyStretch(fileInfos, blockInfos);
  return true;
}

// result is filled during this call, not when the command is later used, so the pointer need only
// be valid until the call returns.
std::shared_ptr<AttributeCommand> BlockDuration::AddFrozenFrameCommand(TimeKey blockTime, TimeKey duration, bool cover,
                                                                       SFrozenFrame* result) {
  return CreateCommand([this, blockTime, duration, cover, result] {
    return AddFrozenFrame(blockTime, duration, cover, result);
  }, "BlockDuration::AddFrozenFrame", true);
}

// A delta outside the limits or an unknown ID throws out of this call after CreateCommand has
// restored the snapshot; a delta of 0 gives an empty command.
std::shared_ptr<AttributeCommand> BlockDuration::TrimFrozenFrameCommand(TimeKey id, BlockSide side, TimeKey delta,
                                                                        bool cover) {
  return CreateCommand([this, id, side, delta, cover] { return TrimFrozenFrame(id, side, delta, cover); },
                       "BlockDuration::TrimFrozenFrame", true);
}

// The command is empty when the frame's hold fills the played range, so a caller can test
// CanReleaseFrozenFrame beforehand.
std::shared_ptr<AttributeCommand> BlockDuration::ReleaseFrozenFrameCommand(TimeKey id) {
  return CreateCommand([this, id] { return ReleaseFrozenFrame(id); }, "BlockDuration::ReleaseFrozenFrame", true);
}

std::shared_ptr<AttributeCommand> BlockDuration::ClearFrozenFramesCommand() {
  return CreateCommand([this] { return ClearFrozenFrames(); }, "BlockDuration::ClearFrozenFrames", true);
}
