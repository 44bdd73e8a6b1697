// BlockCurveSpeed: conversions between source-file, curve and block time, anchored positions,
// and the polyline that draws one segment.
#include "Attribute/AttributeCurve/BezierCurve.h"
#include "Attribute/BlockAttribute/BlockCurveSpeed.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"
#include "Base/LogSink.h"

// The last segment that starts at or before s decides the result. A time before the first segment,
// or a curve with no segments, maps to itself. With one segment covering source 2 to 6 and curve 2
// to 4, s = 7 gives 4 + (7 - 6) = 5.
TimeKey BlockCurveSpeed::SourceFileTimeToCurveTime(const TimeKey& s) const {
  auto it = segmentsBySource.upper_bound(s);
  if (it.isBegin()) return s;
  --it;
  const BlockCurveSegment& segment = *it.value();
  // Past the last point the source plays at speed 1.
  if (s > segment.sourceEnd) return TimeKey(segment.curveEnd + (s - segment.sourceEnd));
  TimeKey copy = s;
  return segment.ConvertToCurveTime(copy);
}

// Runs the lookup above backwards through the map ordered by curve time. With the same segment,
// curve time 5 gives 6 + (5 - 4) = 7, so the two directions also agree past the last point.
TimeKey BlockCurveSpeed::CurveTimeToSourceFileTime(const TimeKey& c) const {
  auto it = segmentsByCurve.upper_bound(c);
  if (it.isBegin()) return c;
  --it;
  const BlockCurveSegment& segment = *it.value();
  if (c > segment.curveEnd) return TimeKey(segment.sourceEnd + (c - segment.curveEnd));
  return segment.ConvertToSourceFileTime(c);
}

// The base speed applies on top of the curve: curve time 6 at base speed 2 is block time 3.
TimeKey BlockCurveSpeed::SourceFileTimeToBlockTime(const TimeKey& s) const {
  return TimeKey(SourceFileTimeToCurveTime(s) / baseSpeed);
}

TimeKey BlockCurveSpeed::BlockTimeToSourceFileTime(const TimeKey& b) const {
  return CurveTimeToSourceFileTime(TimeKey(b * baseSpeed));
}

// Describes s as a span of source time plus a ratio inside it, which ConvertToSourceFileTime turns
// back into a time. Inside a segment the ratio is a share of curve time, not of source time, so
// both methods must keep measuring it the same way.
SpeedCSTime BlockCurveSpeed::ConvertToSpeedCSTime(TimeKey s) {
  SpeedCSTime result;
  if (segmentsBySource.empty()) ZENTIQ_BLOCK_FAIL("ConvertToSpeedCSTime: Found none segment");
  TimeKey first = segmentsBySource.begin().key();
  if (s < first) {
    result.spanEnd = first;
    // Source and curve time run alike before the first point, so a plain source ratio is enough: s
    // = 1 with the first point at 4 gives 0.25. A first point at 0 would divide by zero.
    result.ratio = first > 0.0 ? ValueKey(s / first) : ValueKey(0.0);
    return result;
  }
  FileFragment range = ValidRange();
  // A time outside the valid range belongs to no stretch and is returned as an empty span at s.
  if (s < range.start || s > range.end()) {
    result.spanStart = s;
    result.spanEnd = s;
    return result;
  }
  auto it = segmentsBySource.upper_bound(s);
  if (it.isBegin()) ZENTIQ_BLOCK_FAIL("ConvertToSpeedCSTime: Found none segment");
  --it;
  // A time at the end of the valid range belongs to the segment that ends there.
  if (!it.isBegin() && it.value()->sourceStart == range.end()) --it;
  const BlockCurveSegment& segment = *it.value();
  result.spanStart = segment.sourceStart;
  result.spanEnd = segment.sourceEnd;
  // An empty stretch gives ratio 0 instead of a division by zero.
  auto fraction = [](const TimeKey& a, const TimeKey& b, const TimeKey& x) {
    return b == a ? ValueKey(0.0) : ValueKey((x - a) / (b - a));
  };
  if (s < result.spanStart) {
    result.ratio = fraction(SourceFileTimeToCurveTime(range.start), SourceFileTimeToCurveTime(result.spanStart),
                            SourceFileTimeToCurveTime(s));
    result.spanEnd = result.spanStart;
    result.spanStart = range.start;
  } else if (s > result.spanEnd) {
    result.ratio = fraction(SourceFileTimeToCurveTime(result.spanEnd), SourceFileTimeToCurveTime(range.end()),
                            SourceFileTimeToCurveTime(s));
    result.spanStart = result.spanEnd;
    result.spanEnd = range.end();
  } else {
    TimeKey copy = s;
    result.ratio = (segment.ConvertToCurveTime(copy) - segment.curveStart) / segment.CurvedDuration();
  }
  if (result.ratio < 0.0 || result.ratio > 1.0) ZENTIQ_BLOCK_FAIL("ConvertToSpeedCSTime:: Wrong Ratio Output.");
  return result;
}

// Handles the stretches before the first and after the last point separately, because no segment
// covers them; the rest goes through curve time.
TimeKey BlockCurveSpeed::ConvertToSourceFileTime(SpeedCSTime cs) {
  if (points.empty()) ZENTIQ_BLOCK_FAIL("ConvertToSourceFileTime: Found none segment");
  TimeKey first = points.begin().key();
  TimeKey last = points.rbegin().key();
  FileFragment range = ValidRange();
  if (cs.spanEnd == first) {
    // ConvertToSpeedCSTime writes this stretch from 0; the valid range's start is accepted too.
    if (cs.spanStart != range.start && cs.spanStart != 0.0) ZENTIQ_BLOCK_FAIL("ConvertToSourceFileTime: Wrong cstime.");
    return TimeKey(cs.spanEnd * cs.ratio);
  }
  // Speed is 1 after the last point, so the ratio applies directly to source time: from 6 to 10
  // with ratio 0.25 gives 7.
  if (cs.spanStart == last) {
    if (cs.spanEnd != range.end()) ZENTIQ_BLOCK_FAIL("ConvertToSourceFileTime: Wrong cstime.");
    return TimeKey(cs.spanStart + (cs.spanEnd - cs.spanStart) * cs.ratio);
  }
  if (cs.ratio < 0.0 || cs.ratio > 1.0) ZENTIQ_BLOCK_FAIL("ConvertToSourceFileTime: Wrong Ratio Input.");
  if (points.find(cs.spanStart).isEnd() || points.find(cs.spanEnd).isEnd()) {
    // A span that ends at an edge of the valid range may have no point there, so it is measured
    // between the curve times of its two ends.
    if (cs.spanStart == range.start || cs.spanEnd == range.end()) {
      TimeKey a = SourceFileTimeToCurveTime(cs.spanStart);
      TimeKey b = SourceFileTimeToCurveTime(cs.spanEnd);
      return CurveTimeToSourceFileTime(TimeKey(a + (b - a) * cs.ratio));
    }
    LogPrint(LOG_FATAL, __FILE__, __LINE__, "Found none segment for cstime.");
  }
  auto it = segmentsBySource.find(cs.spanStart);
  if (it.isEnd()) ZENTIQ_BLOCK_FAIL("ConvertToSourceFileTime: Found none segment");
  const BlockCurveSegment& segment = *it.value();
  return segment.ConvertToSourceFileTime(TimeKey(segment.curveStart + segment.CurvedDuration() * cs.ratio));
}

// The time must match a point, or an edge of the valid range, that has another point after it. The
// left point's weight shapes the segment.
std::vector<PairF> BlockCurveSpeed::DrawingSegmentBezierCurve(TimeKey time, int count) {
  if (count < 1) return {};
  PointMap copy = PointsWithEdges();
  auto current = copy.find(time);
  if (current.isEnd()) ZENTIQ_BLOCK_FAIL("cur && sec");
  auto next = current;
  ++next;
  if (next.isEnd()) ZENTIQ_BLOCK_FAIL("cur && sec");
  const BlockCurveSpeedPoint& a = *current.value();
  return MakeSourceBezier(a, *next.value(), a.weight)->GetSamplePoints(count);
}

// The curve has source time as x and speed as y. Both handles lie level with their own end, so the
// speed leaves and arrives flat. Between 2 and 6 a weight of 0.5 puts both handles at x = 4;
// weight 0 puts them on the ends and gives a straight line.
std::shared_ptr<BezierCurve> BlockCurveSpeed::MakeSourceBezier(const BlockCurveSpeedPoint& a,
                                                               const BlockCurveSpeedPoint& b, const ValueKey& weight) {
  ValueKey reach = weight * (b.sourceFileTime - a.sourceFileTime);
  return BlockCurveSegment::MakeRamp(PairF(a.sourceFileTime, a.speedR), PairF(a.sourceFileTime + reach, a.speedR),
                                     PairF(b.sourceFileTime - reach, b.speedL), PairF(b.sourceFileTime, b.speedL));
}
