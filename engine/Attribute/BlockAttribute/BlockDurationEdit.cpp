// BlockDuration: cut, trim, play duration, reverse, and the undo commands of every edit.
#include <cmath>

#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockCurveSpeed.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"
#include "Attribute/BlockAttribute/CopyBlockAttributeCmd.h"
#include "Base/LogSink.h"

// Any time inside a frozen segment, not just its start, moves to that segment's BlockEnd; a
// boundary belongs to the later segment, so holds that touch are passed one after the other. With
// plain 0..1000, frozen 1000..1500, frozen 1500..1800 and plain source after it, 1200 becomes
// 1800, while 900 stays 900.
TimeKey BlockDuration::PastFrozenSegments(TimeKey c) {
  for (auto segment = GetSegFromSourceBlockTime(c); segment && segment->frozenFrame;
       segment = GetSegFromSourceBlockTime(c)) {
    c = segment->BlockEnd();
  }
  return c;
}

// Cut, Trim and SetPlayDuration call this as their last step, after the fields have changed and
// the callbacks have run. When it throws inside CreateCommand, the snapshot there restores the
// owner.
void BlockDuration::CheckValidRanges() const {
  if (validSourceBlockStart < 0.0 || validSourceBlockDuration < 0.0 || validFileStart < 0.0 ||
      validFileDuration < 0.0) {
    ZENTIQ_BLOCK_FAIL("Cut Result Error.");
  }
}

// Both limits are inclusive: with a play duration of 5000, block times 10 to 4990 pass the first
// test. A still picture needs no more than that, since it has no frozen frames and no source
// outside the played range.
bool BlockDuration::CanCut(const TimeKey& t) {
  if (t < kMinEdgeMs || t > validSourceBlockDuration - kMinEdgeMs) return false;
  if (!curveSpeed) return true;
  TimeKey c = BlockToSourceBlock(t);
  if (c < validSourceBlockStart) return false;
  c = PastFrozenSegments(c);
  // A hold that reaches the played end would push the cut to that end, leaving nothing on one
  // side, so it is refused.
  if (c >= validSourceBlockEnd()) return false;
  return !(c < kMinEdgeMs || c > sourceBlockDuration - kMinEdgeMs);
}

// Tells the caller where a cut asked for at t would really land: after the hold when t lies in
// one, otherwise at t. Where no cut position results, t comes back unchanged, so this answer does
// not replace CanCut.
TimeKey BlockDuration::GetCutTime(const TimeKey& t) {
  if (t < kMinEdgeMs || t > validSourceBlockDuration - kMinEdgeMs || !curveSpeed) return t;
  TimeKey c = PastFrozenSegments(BlockToSourceBlock(t));
  if (c >= validSourceBlockEnd()) return t;
  if (c < kMinEdgeMs || c > sourceBlockDuration - kMinEdgeMs) return t;
  return SourceBlockToBlock(c);
}

// A delta is positive towards later block time on either side. With source-block length 10000 and
// played range 2000..7000, Start may move -2000..4990 and End -4990..3000.
void BlockDuration::GetTrimLimit(BlockSide side, TimeKey& lowest, TimeKey& highest) {
  if (reversePlay) side = OtherSide(side);
  // A still picture has no hidden source to run out of, so either edge can move outwards without
  // limit; inwards, kMinEdgeMs must remain.
  if (!curveSpeed) {
    if (side == BlockSide::Start) {
      lowest = ValueKey::Lowest();
      highest = sourceBlockDuration - kMinEdgeMs;
    } else {
      lowest = kMinEdgeMs - sourceBlockDuration;
      highest = ValueKey::Max();
    }
    return;
  }
  if (side == BlockSide::Start) {
    lowest = -validSourceBlockStart;
    highest = validSourceBlockDuration - kMinEdgeMs;
  } else {
    lowest = kMinEdgeMs - validSourceBlockDuration;
    highest = sourceBlockDuration - validSourceBlockEnd();
  }
  // The limits were worked out in source order for the swapped side; mirroring them negates both
  // and exchanges their roles. In the example above, a reversed block's Start gets End's
  // -4990..3000 as -3000..4990.
  if (reversePlay) {
    TimeKey low = lowest;
    lowest = -highest;
    highest = -low;
  }
}

bool BlockDuration::Trim(BlockSide side, const TimeKey& requested) {
  TimeKey lowest, highest;
  GetTrimLimit(side, lowest, highest);
  if (requested < lowest || requested > highest) return false;
  // Nothing moves: no change to report, so the front end makes no empty undo step.
  if (requested == 0.0) return false;
  TimeKey delta = requested;
  // Past this point side and delta are in source order. The limits were checked before the swap
  // because GetTrimLimit does its own swap.
  if (reversePlay) {
    side = OtherSide(side);
    delta = -delta;
  }
  TimeKey s = side == BlockSide::Start ? delta : TimeKey(0.0);
  TimeKey e = side == BlockSide::End ? delta : TimeKey(0.0);
  if (curveSpeed) {
    // Both infos take the old lengths now, before the fields below are overwritten; their targets
    // are filled in once the new range is known. The last flag is true for a trim and false for a
    // cut.
    CutInfo fileInfo{TimeKey(0.0), fileDuration, TimeKey(0.0), TimeKey(0.0), true};
    CutInfo blockInfo{TimeKey(0.0), validSourceBlockDuration, TimeKey(0.0), TimeKey(0.0), true};
    validSourceBlockStart += s;
    // Moving the start by 300 also takes 300 off the duration, so the end stays put; moving the
    // end by -500 changes only the duration.
    validSourceBlockDuration += e - s;
    // A trim changes neither curve nor holds, so the existing segment table still maps correctly
    // and gives the new file range. The source-block fields must be set first, as both lines read
    // them.
    validFileStart = SourceBlockToFile(validSourceBlockStart);
    validFileDuration = SourceBlockToFile(validSourceBlockEnd()) - validFileStart;
    RefreshSegments(true);
    fileInfo.targetStart = validFileStart;
    fileInfo.targetEnd = validFileEnd();
    blockInfo.targetStart = validSourceBlockStart;
    blockInfo.targetEnd = validSourceBlockEnd();
    NotifyCut(fileInfo, blockInfo);
    CheckValidRanges();
    return true;
  }
  TimeKey oldEnd = validSourceBlockEnd();
  // For a still picture the new length is the target span, and its range keeps starting at 0.
  // Trimming the start of a 3000 picture by 500 reports the target 500..3000 and leaves a duration
  // of 2500.
  CutInfo info{TimeKey(0.0), oldEnd, s, TimeKey(oldEnd + e), true};
  sourceBlockDuration = info.targetEnd - info.targetStart;
  validSourceBlockDuration = sourceBlockDuration;
  RefreshSegments(true);
  NotifyCut(info, info);
  return true;
}

// side names the part that stays, in play order; for a reversed block it is swapped to source
// order. head and tail are the lengths removed at the start and end, and play is what remains.
// With played range 2000..7000 and a cut at block time 1000, c is 3000: keeping Start gives tail
// 4000 and play 1000, keeping End gives head 1000 and play 4000.
bool BlockDuration::Cut(const TimeKey& t, BlockSide side) {
  if (!CanCut(t)) return false;
  TimeKey c = BlockToSourceBlock(t);
  if (reversePlay) side = OtherSide(side);
  if (curveSpeed) c = PastFrozenSegments(c);
  const bool keepStart = side == BlockSide::Start;
  TimeKey head = keepStart ? TimeKey(0.0) : TimeKey(c - validSourceBlockStart);
  TimeKey tail = keepStart ? TimeKey(validSourceBlockEnd() - c) : TimeKey(0.0);
  TimeKey before = validSourceBlockStart;
  TimeKey after = sourceBlockDuration - validSourceBlockEnd();
  TimeKey play = keepStart ? TimeKey(c - validSourceBlockStart) : TimeKey(validSourceBlockEnd() - c);
  if (head == 0.0 && tail == 0.0) return true;

  if (!curveSpeed) {
    TimeKey oldEnd = validSourceBlockEnd();
    // Cutting a 4000 picture at 1500 and keeping End reports the target 1500..4000 and leaves a
    // picture of 2500 that starts at 0 again.
    CutInfo info{TimeKey(0.0), oldEnd, head, TimeKey(oldEnd - tail), false};
    sourceBlockDuration -= head + tail;
    validSourceBlockStart = 0.0;
    validSourceBlockDuration = sourceBlockDuration;
    RefreshSegments(true);
    NotifyCut(info, info);
    return true;
  }

  // A, B and E must be read before any frame is released or the curve is cut, because both change
  // the table these conversions go through.
  TimeKey A = SourceBlockToSourceFile(validSourceBlockStart, false);
  TimeKey B = SourceBlockToSourceFile(validSourceBlockEnd(), false);
  TimeKey newStart = validSourceBlockStart + head;
  TimeKey newEnd = validSourceBlockEnd() - tail;
  TimeKey E = SourceBlockToCurve(c, false);

  // Frozen frames on the removed side go; their holds are reported as time stretched to 0.
  StretchedInfoVec removedFile;
  StretchedInfoVec removedBlock;
  // Erasing from frozenFrames does not invalidate frame, since the segment shares ownership, and
  // the segment maps stay as they were until RefreshSegments. A frame that only covers source has
  // no hold to report and is just erased.
  auto release = [&](const std::shared_ptr<FileSegment>& segment) {
    if (!segment->frozenFrame) return;
    const FrozenFrame& frame = *segment->frozenFrame;
    frozenFrames.erase(frame.mInsertdSourceFileTime);
    if (frame.mInsertedDuration > 0.0) {
      removedFile.infos.push_back(
          {segment->fileStart, TimeKey(segment->fileStart + frame.mInsertedDuration), TimeKey(0.0), false});
      removedBlock.infos.push_back(
          {segment->blockStart, TimeKey(segment->blockStart + frame.mInsertedDuration), TimeKey(0.0), false});
    }
  };
  // The walk starts at the outer end of the block, so frames in the hidden part beyond the played
  // range go too. A frame that starts exactly at the cut belongs to the later side.
  if (keepStart) {
    for (auto it = blockSegments.rbegin(); it != blockSegments.rend() && it->second->blockStart >= newEnd; ++it) {
      release(it->second);
    }
  } else {
    for (auto it = blockSegments.begin(); it != blockSegments.end() && it->second->BlockEnd() <= newStart; ++it) {
      release(it->second);
    }
  }
  if (!removedFile.infos.empty()) {
    RefreshSegments(false);
    if (keepStart) {
      // No frame is left behind the played end, so the file time there is plain source from B to
      // the end. With fileDuration 10500, validFileStart 2000, defaultDuration 10000 and B 7000,
      // the played length is 10500 - 2000 - 3000 = 5500.
      validFileDuration = fileDuration - validFileStart - (defaultDuration - B);
    } else {
      // Only the part of a removed hold that lay inside the played range shortens it: with
      // validFileStart 2000, a hold 1800..2400 takes off 400 and one that ends by 2000 nothing.
      // The spans are in old file time, so validFileStart may change only after this loop.
      for (const auto& span : removedFile.infos) {
        if (!(span.oldEnd > validFileStart)) continue;
        if (span.oldStart >= validFileStart) {
          validFileDuration -= span.oldEnd - span.oldStart;
        } else {
          validFileDuration -= span.oldEnd - validFileStart;
        }
      }
      // With all frames before the cut gone, file time and source time agree there, so the source
      // time A is the new start.
      validFileStart = A;
    }
    RefreshBlockDuration();
    NotifyStretch(removedFile, removedBlock);
  }

  // The old extent of the removed side is noted before the curve is cut; its new length follows
  // after the rebuild. When the end is kept, no frame remains before the cut, so the curve time E
  // is also the cut's source-block time.
  StretchedInfo cutLine = keepStart ? StretchedInfo{c, sourceBlockDuration, TimeKey(0.0), false}
                                    : StretchedInfo{TimeKey(0.0), E, TimeKey(0.0), false};
  curveSpeed->Cut(E, keepStart ? 0 : 1, true);
  RefreshSegments(true);

  // The removed part may last a different time after the curve cut. Keeping the start leaves its
  // position alone; keeping the end counts back from the new total: with total 9800, after 3000
  // and play 4000 the start is 2800.
  validSourceBlockStart = keepStart ? before : TimeKey(sourceBlockDuration - after - play);
  validSourceBlockDuration = play;
  validFileStart = SourceBlockToFile(validSourceBlockStart);
  validFileDuration = SourceBlockToFile(validSourceBlockEnd()) - validFileStart;

  cutLine.newLength = keepStart ? TimeKey(sourceBlockDuration - validSourceBlockEnd()) : validSourceBlockStart;
  StretchedInfoVec cutBlock;
  cutBlock.infos.push_back(cutLine);
  // The file side is empty because cutting the curve changes speed, not file time. Listeners hear
  // of the stretch before the cut.
  NotifyStretch(StretchedInfoVec(), cutBlock);
  NotifyCut(CutInfo{TimeKey(0.0), fileDuration, validFileStart, validFileEnd(), false},
            CutInfo{TimeKey(0.0), sourceBlockDuration, validSourceBlockStart, validSourceBlockEnd(), false});
  CheckValidRanges();
  return true;
}

bool BlockDuration::SetPlayDuration(const TimeKey& d) {
  if (d == validSourceBlockDuration) return false;
  // A play duration of 0 would divide the speed by 0.
  if (!(d > 0.0) || !d.IsFinite()) return false;
  if (!curveSpeed) {
    StretchedInfoVec blockInfos;
    blockInfos.infos.push_back({TimeKey(0.0), sourceBlockDuration, d, false});
    sourceBlockDuration = d;
    validSourceBlockStart = 0.0;
    validSourceBlockDuration = d;
    RefreshSegments(true);
    NotifyStretch(StretchedInfoVec(), blockInfos);
    return true;
  }
  // Going from 4000 to 8000 gives r = 2: the base speed is halved and each hold doubles, so source
  // and holds stretch alike.
  double r = d.Value() / validSourceBlockDuration.Value();
  TimeKey vs = validFileStart;
  TimeKey ve = validFileEnd();
  StretchedInfoVec fileInfos;
  // In file time only the holds change length, so each end of the played range moves by (r - 1)
  // times the hold time before it. With r = 2, a hold at 1000 of length 500 and validFileStart
  // 1200, 200 of the hold lies before the start, which moves to 1400. The fields keep their old
  // values during the loop; vs and ve collect the shifts.
  for (const auto& [id, frame] : frozenFrames) {
    TimeKey fs = frame->mSegmentFileStart;
    TimeKey n = frame->mInsertedDuration;
    if (fs < validFileStart && n != 0.0) {
      TimeKey part = fs + n <= validFileStart ? n : TimeKey(validFileStart - fs);
      vs += part * (r - 1.0);
    }
    if (fs < validFileEnd() && n != 0.0) {
      TimeKey part = fs + n <= validFileEnd() ? n : TimeKey(validFileEnd() - fs);
      ve += part * (r - 1.0);
    }
    fileInfos.infos.push_back({fs, TimeKey(fs + n), TimeKey(n * r), false});
    frame->mInsertedDuration = n * r;
  }
  StretchedInfoVec blockInfos;
  blockInfos.infos.push_back({TimeKey(0.0), sourceBlockDuration, TimeKey(sourceBlockDuration * r), false});
  curveSpeed->AssignBaseSpeed(curveSpeed->GetBaseSpeed() / r);
  validFileStart = vs;
  validFileDuration = ve - vs;
  RefreshSegments(true);
  NotifyStretch(fileInfos, blockInfos);
  CheckValidRanges();
  return true;
}

// Only the flag changes: ranges, segments and frozen frames stay in source order, so nothing is
// rebuilt and no callback runs. False means there was no change or no curve.
bool BlockDuration::SetReverse(bool reverse) {
  if (!curveSpeed || reversePlay == reverse) return false;
  reversePlay = reverse;
  return true;
}

bool BlockDuration::ResetReverse() {
  if (!curveSpeed || !reversePlay) return false;
  reversePlay = false;
  return true;
}

// Capturing this as a plain pointer is enough, since CreateCommand calls the operation before it
// returns and does not keep it.
std::shared_ptr<AttributeCommand> BlockDuration::CutCommand(const TimeKey& blockTime, BlockSide side) {
  return CreateCommand([this, blockTime, side] { return Cut(blockTime, side); }, "BlockDuration::Cut", true);
}

std::shared_ptr<AttributeCommand> BlockDuration::TrimCommand(BlockSide side, const TimeKey& delta) {
  return CreateCommand([this, side, delta] { return Trim(side, delta); }, "BlockDuration::Trim", true);
}

std::shared_ptr<AttributeCommand> BlockDuration::SetPlayDurationCommand(const TimeKey& duration) {
  return CreateCommand([this, duration] { return SetPlayDuration(duration); }, "BlockDuration::SetPlayDuration", true);
}

std::shared_ptr<AttributeCommand> BlockDuration::SetReverseCommand(bool reverse) {
  return CreateCommand([this, reverse] { return SetReverse(reverse); }, "BlockDuration::SetReverse", false);
}

std::shared_ptr<AttributeCommand> BlockDuration::ResetReverseCommand() {
  return CreateCommand([this] { return ResetReverse(); }, "BlockDuration::ResetReverse", false);
}

std::shared_ptr<AttributeCommand> BlockDuration::CreateCommand(const std::function<bool()>& operation,
                                                               const std::string& reason, bool affectBlockDuration) {
  if (!operation) ZENTIQ_BLOCK_FAIL("CreateCommand: None fun.");
  if (!owner) return nullptr;
  // The snapshot must precede the operation, as it is the state that undo returns to.
  auto snapshot = std::dynamic_pointer_cast<BlockAttribute>(owner->Clone(nullptr));
  bool changed = false;
  try {
    changed = operation();
  } catch (...) {
    // The snapshot puts back whatever the failed operation had changed.
    owner->DoCopy(snapshot);
    throw;
  }
  // A false result drops the snapshot without restoring it, so an operation may return false only
  // while it has changed nothing.
  if (!changed) return nullptr;
  auto event = std::make_shared<AttributeEvent>();
  event->MarkAll();
  event->affectBlockDuration = affectBlockDuration;
  return std::make_shared<CopyBlockAttributeCmd>(owner->GetEventManager(), event, owner->shared_from_this(), snapshot,
                                                 reason);
}

// Opens a run of direct edits, such as the steps of a drag, that EndContinuous turns into one undo
// step. Without an owner no run is opened, and EndContinuous then returns null.
void BlockDuration::BeginContinuous(const std::string& reason) {
  if (!owner) return;
  std::shared_ptr<BlockAttribute> snapshot;
  if (continuousCommand) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "Last continous setting is not finished: %s, new: %s",
             continuousCommand->Reason().c_str(), reason.c_str());
    // The unfinished run's starting state is carried over, so undo goes back to before the first
    // of the two runs.
    snapshot = continuousCommand->GetOtherState();
  } else {
    snapshot = std::dynamic_pointer_cast<BlockAttribute>(owner->Clone(nullptr));
  }
  auto event = std::make_shared<AttributeEvent>();
  event->MarkAll();
  continuousCommand = std::make_shared<CopyBlockAttributeCmd>(owner->GetEventManager(), event,
                                                              owner->shared_from_this(), snapshot, reason);
}

// With keep, the caller gets the command that undoes everything since BeginContinuous; without it,
// the edits are taken back here and null is returned. The member is emptied first, so no run is
// open while the state is restored.
std::shared_ptr<AttributeCommand> BlockDuration::EndContinuous(bool keep) {
  if (!continuousCommand) return nullptr;
  auto command = std::move(continuousCommand);
  continuousCommand = nullptr;
  if (keep) return command;
  command->Unexecute();
  return nullptr;
}
