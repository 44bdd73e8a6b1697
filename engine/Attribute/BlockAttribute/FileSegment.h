#pragma once
// FileSegment: one piece of a block's segment table, either a plain piece of the source played
// through the speed curve or the piece that stands for one frozen frame. The same object sits in
// both segment maps of its BlockDuration.

#include <memory>

#include "Attribute/BlockAttribute/FrozenFrame.h"
#include "Base/TimeKey.h"

class FileSegment {
 public:
  TimeKey SourceFileEnd() const { return TimeKey(sourceFileStart + sourceFileDuration); }
  TimeKey CurveEnd() const { return TimeKey(curveStart + curveDuration); }
  TimeKey FileEnd() const { return TimeKey(fileStart + fileDuration); }
  TimeKey BlockEnd() const { return TimeKey(blockStart + blockDuration); }
  // The inserted (held) part at the segment's start; 0 for a plain segment.
  TimeKey HoldDuration() const { return frozenFrame ? frozenFrame->mInsertedDuration : TimeKey(0.0); }

  TimeKey sourceFileStart{0.0};
  TimeKey sourceFileDuration{0.0};
  TimeKey curveStart{0.0};
  TimeKey curveDuration{0.0};
  TimeKey fileStart{0.0};
  TimeKey fileDuration{0.0};
  TimeKey blockStart{0.0};
  TimeKey blockDuration{0.0};
  std::shared_ptr<FrozenFrame> frozenFrame;  // empty for a plain segment
};
