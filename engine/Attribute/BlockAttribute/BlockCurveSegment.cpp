/*
 * Integrates a Bezier speed ramp over curve time, so that times can be converted between the
 * source-file and curve axes. Init copies the end points' times and speeds, builds the ramp and,
 * if the speed varies, walks it in fixed steps while filling two sample tables and the correction
 * factor ratio. Both conversions then start from the nearest sample at or before the wanted time
 * and repeat the same walk. They must use the same step grid and SpeedAt as Init, or their results
 * would drift from the tables.
 */
#include "Attribute/BlockAttribute/BlockCurveSegment.h"

#include <cmath>

#include "Attribute/AttributeCurve/BezierCurve.h"
#include "Attribute/AttributeCurve/BezierPoint.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"

namespace {

constexpr double kStepFloorMs = 100.0;
constexpr double kStepsPerSpan = 100.0;
constexpr long long kSampleSpacing = 10;

// A ramp end point whose x is its time (a negative time), with its handle placed at handle.
std::shared_ptr<BezierPoint> RampPoint(const PairF& position, const PairF& handle, bool outgoing) {
  auto point = std::make_shared<BezierPoint>(position, TimeKey(-1.0));
  point->SetCurveType(BezierPoint::CURVE_TYPE_MANUAL);
  (outgoing ? point->GetNextControl() : point->GetPrevControl())->SetPos(handle);
  return point;
}

}  // namespace

std::shared_ptr<BezierCurve> BlockCurveSegment::MakeRamp(const PairF& start, const PairF& startHandle,
                                                         const PairF& endHandle, const PairF& end) {
  return std::make_shared<BezierCurve>(RampPoint(start, startHandle, true), RampPoint(end, endHandle, false));
}

ValueKey BlockCurveSegment::RampValueAt(const BezierCurve& ramp, const TimeKey& x) {
  return ramp.GetPointAtT(ramp.GetTValueFromPosX(x)).y;
}

long long BlockCurveSegment::StepIndex(const TimeKey& time) const {
  // With curveStart 1000 and step 200, time 1450 gives 2.25 and so index 2. Without the snapping,
  // a time that rounding left just below a grid line would get the speed of the step before.
  return ValueKey((time - curveStart).Value() / step.Value()).ToIntImpl();
}

void BlockCurveSegment::Init(std::shared_ptr<BlockCurveSpeedPoint> first, std::shared_ptr<BlockCurveSpeedPoint> second,
                             TimeKey& framedur) {
  if (!first || !second || !(framedur > 0.0)) ZENTIQ_BLOCK_FAIL("fst && sec && framedur > 0");
  TimeKey span = second->curveTime - first->curveTime;
  // The incoming value is only tested for being positive and is then replaced: a span of 20000
  // gives a step of 200, a span of 3000 the floor of 100.
  framedur = span / kStepsPerSpan > kStepFloorMs ? TimeKey(span / kStepsPerSpan) : TimeKey(kStepFloorMs);

  fst = first;
  sec = second;
  sourceStart = first->sourceFileTime;
  sourceEnd = second->sourceFileTime;
  // The segment uses the speed leaving the first point and the one arriving at the second, so a
  // point may have different speeds on its two sides.
  speedStart = first->speedR;
  speedEnd = second->speedL;
  curveStart = first->curveTime;
  curveEnd = second->curveTime;
  step = framedur;
  source2curve.clear();
  curve2source.clear();
  ratio = 1.0;

  // Horizontal handles, both of the first point's weight: the ramp leaves and arrives flat, and
  // with a weight in [0, 1] its x grows with the curve parameter.
  ValueKey reach = first->weight * span;
  curve = MakeRamp(PairF(curveStart, speedStart), PairF(curveStart + reach, speedStart),
                   PairF(curveEnd - reach, speedEnd), PairF(curveEnd, speedEnd));

  // The tables stay empty and ratio stays 1, so the conversions must take their linear branch
  // before any lookup.
  if (IsConstantSpeed()) return;
  TimeKey c = curveStart;
  TimeKey s = sourceStart;
  while (c < curveEnd) {
    // Index 0 is recorded in the first round, which gives every later time inside the segment a
    // sample to start from.
    if (StepIndex(c) % kSampleSpacing == 0) {
      source2curve.emplace(s, c);
      curve2source.emplace(c, s);
    }
    TimeKey at = c;
    ValueKey v = SpeedAt(at);
    if (v < 0.0) ZENTIQ_BLOCK_FAIL("Init:: speed < 0");
    // The last step is cut at curveEnd: with an end at 1050 and a step of 100, the round at 1000
    // adds only 50 times the speed.
    if (c + step >= curveEnd) {
      s += (curveEnd - c) * v;
      c = curveEnd;
      break;
    }
    s += step * v;
    c += step;
  }
  // The tables keep unscaled integrated times. If the real span is 1500 and the sum came to 1200,
  // ratio is 1.25; one conversion divides by it before the lookup, the other multiplies after its
  // walk.
  ratio = (sourceEnd - sourceStart) / (s - sourceStart);
}

ValueKey BlockCurveSegment::SpeedAt(TimeKey& time) const {
  time = curveStart + step * static_cast<double>(StepIndex(time));
  auto last = curve->GetLast();
  // Past the ramp's last point the end speed holds, so the curve parameter is not solved for
  // outside the ramp.
  if (last->GetPosX() < time) return last->GetPosY();
  return RampValueAt(*curve, time);
}

TimeKey BlockCurveSegment::ConvertToCurveTime(TimeKey& s) const {
  s = (s - sourceStart) / ratio + sourceStart;
  if (IsConstantSpeed()) return TimeKey((s - sourceStart) / SourceDuration() * CurvedDuration() + curveStart);
  if (s == sourceStart) return curveStart;
  if (s == sourceEnd) return curveEnd;
  auto it = source2curve.upper_bound(s);
  if (it == source2curve.begin()) ZENTIQ_BLOCK_FAIL("itr != source2curve.begin()");
  --it;
  TimeKey c = it->second;
  TimeKey x = it->first;
  while (x < s) {
    TimeKey at = c;
    ValueKey v = SpeedAt(at);
    if (!(v > 0.0)) ZENTIQ_BLOCK_FAIL("ConvertToCurveTime: speed <= 0");
    // The rest of the step is interpolated linearly: at speed 2 and step 100 a step covers 200 of
    // source, so a target 50 beyond x lies 25 beyond c.
    if (x + step * v >= s) return TimeKey(c + (s - x) / v);
    c += step;
    x += step * v;
  }
  return c;
}

TimeKey BlockCurveSegment::ConvertToSourceFileTime(TimeKey c) const {
  if (IsConstantSpeed()) return TimeKey((c - curveStart) / CurvedDuration() * SourceDuration() + sourceStart);
  if (c == curveStart) return sourceStart;
  if (c == curveEnd) return sourceEnd;
  auto it = curve2source.upper_bound(c);
  if (it == curve2source.begin()) ZENTIQ_BLOCK_FAIL("itr != curve2source.begin()");
  --it;
  TimeKey y = it->first;
  TimeKey x = it->second;
  while (y < c) {
    TimeKey at = y;
    ValueKey v = SpeedAt(at);
    if (y + step >= c) {
      x += (c - y) * v;
      break;
    }
    y += step;
    x += step * v;
  }
  return TimeKey((x - sourceStart) * ratio + sourceStart);
}
