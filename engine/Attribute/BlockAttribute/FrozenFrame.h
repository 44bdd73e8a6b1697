#pragma once
// FrozenFrame: one held source frame of a block. Fields 2 to 5 are its persistent state (the
// four keys of its JSON entry); the rest are derived and rewritten each time the block duration
// rebuilds its segments.
//
// Threads: none; owned by one BlockDuration and used with it.

#include "Base/TimeKey.h"

class BlockAttribute;

class FrozenFrame {
 public:
  FrozenFrame(BlockAttribute* owner, const TimeKey& sourceFileTime, const TimeKey& insertedDuration);
  // The nine time fields of other, with the given owner.
  FrozenFrame(BlockAttribute* owner, const FrozenFrame& other);

  TimeKey CoveredEnd() const { return TimeKey(mCoverageSourceFileTime + mCoverageSourceFileDuration); }
  TimeKey CoveredCurveEnd() const { return TimeKey(mCoverageCurveTime + mCoverageCurveDuration); }
  TimeKey FileLength() const { return TimeKey(mInsertedDuration + mCoverageSourceFileDuration); }
  TimeKey FileEnd() const { return TimeKey(mSegmentFileStart + FileLength()); }
  TimeKey BlockLength() const { return TimeKey(mInsertedDuration + mCoverageCurveDuration); }
  TimeKey BlockEnd() const { return TimeKey(mSegmentBlockStart + BlockLength()); }

  BlockAttribute* mOwner;  // not owned; may be null
  TimeKey mInsertdSourceFileTime;  // the held frame and insertion point; the frame's ID
  TimeKey mInsertedDuration;       // time inserted after the held frame
  TimeKey mCoverageSourceFileTime;  // start of the covered source span
  TimeKey mCoverageSourceFileDuration;
  TimeKey mInsertedCurveTime{0.0};
  TimeKey mCoverageCurveTime{0.0};
  TimeKey mCoverageCurveDuration{0.0};
  TimeKey mSegmentFileStart{0.0};
  TimeKey mSegmentBlockStart{0.0};
};
