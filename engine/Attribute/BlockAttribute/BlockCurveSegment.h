#pragma once
// BlockCurveSegment: the speed ramp between two neighbouring points of a block's speed curve,
// with a sampled table that maps source-file time to curve time and back.
//
// The ramp is a cubic Bezier over curve time (x) and speed (y) with horizontal handles. A ramped
// segment integrates the speed over curve time in steps of `step` (at least 100 ms, at most a
// hundredth of the span) and records every tenth step, so a conversion costs one map lookup and
// at most about ten ramp evaluations. The integrated source span differs slightly from the real
// one; `ratio` scales it so the segment ends exactly at the second point.
//
// Built once per edit by Init and never patched. Threads: none (see BlockCurveSpeed).

#include <map>
#include <memory>

#include "Attribute/BlockAttribute/BlockCurveSpeedPoint.h"
#include "Base/PairF.h"
#include "Base/TimeKey.h"

class BezierCurve;

class BlockCurveSegment {
 public:
  // framedur must be positive; it receives the step (callers pass a copy). Throws BVException
  // when an end point is missing or the ramp falls below speed 0.
  void Init(std::shared_ptr<BlockCurveSpeedPoint> first, std::shared_ptr<BlockCurveSpeedPoint> second,
            TimeKey& framedur);
  // The ramp's speed at time, snapped down to the step grid first (time is updated).
  ValueKey SpeedAt(TimeKey& time) const;
  // sourceFileTime is changed (callers pass a copy).
  TimeKey ConvertToCurveTime(TimeKey& sourceFileTime) const;
  TimeKey ConvertToSourceFileTime(TimeKey curveTime) const;

  // A speed ramp from start to end with the two handles given (x: time, y: speed).
  static std::shared_ptr<BezierCurve> MakeRamp(const PairF& start, const PairF& startHandle, const PairF& endHandle,
                                               const PairF& end);
  // The ramp's y where its x is x (x is solved for the curve parameter).
  static ValueKey RampValueAt(const BezierCurve& ramp, const TimeKey& x);

  bool IsConstantSpeed() const { return speedStart == speedEnd; }
  TimeKey CurvedDuration() const { return TimeKey(curveEnd - curveStart); }
  TimeKey SourceDuration() const { return TimeKey(sourceEnd - sourceStart); }

  std::shared_ptr<BlockCurveSpeedPoint> fst;
  std::shared_ptr<BlockCurveSpeedPoint> sec;
  TimeKey sourceStart{0.0};
  TimeKey sourceEnd{0.0};
  ValueKey speedStart{1.0};
  ValueKey speedEnd{1.0};
  TimeKey curveStart{0.0};
  TimeKey curveEnd{0.0};
  TimeKey step{0.0};
  std::shared_ptr<BezierCurve> curve;
  std::map<TimeKey, TimeKey> source2curve;  // integrated source-file time -> curve time
  std::map<TimeKey, TimeKey> curve2source;  // curve time -> integrated source-file time
  ValueKey ratio{1.0};

 private:
  // The step index of a curve time, snapped up when within 1e-9 of the next one.
  long long StepIndex(const TimeKey& time) const;
};
