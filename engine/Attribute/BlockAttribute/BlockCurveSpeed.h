#pragma once
// BlockCurveSpeed: the speed at which a block plays its source, as a curve of control points laid
// over source-file time. Each point carries the speed arriving at it and leaving it and the weight
// of the Bezier ramp towards the next point; between two points a BlockCurveSegment maps
// source-file time to curve time and back.
//
// Time axes: source-file time (the media's own), curve time (the source played at the curve's
// speeds: at speed 2 one source millisecond lasts half a curve millisecond) and the curve's block
// time, curve time divided by `baseSpeed`. Speeds and weights are ValueKeys.
//
// Invariants: at least two points, keyed by source-file time in whole microseconds; after
// RefreshPoints every curveTime follows the trapezoid rule; after RefreshSegments there is one
// segment per pair of neighbours, rebuilt as new objects. During a fixing (a live drag) the
// points change but the segments stay as they were when it opened.
//
// Edits: the user-facing edits (AddPoint, RemovePoint, SetBaseSpeed, Reset and the fixings) run
// inside the owner's continuous edit "Speed Change" and return its undo command. An owner that
// cannot take a snapshot (a block duration without block attribute) makes them refuse: nothing
// changes and the result is empty. Cut and CopyRange run inside the owner's own commands.
//
// Ownership: held by std::shared_ptr by its BlockDuration (`owner`, a plain back pointer).
// Threads: none; one thread at a time, and a whole fixing on one thread.

#include <rapidjson/fwd.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Attribute/BlockAttribute/BlockCurveSegment.h"
#include "Attribute/BlockAttribute/FileFragment.h"
#include "Attribute/BlockAttribute/IBlockCurveSpeed.h"
#include "plugin_base/TimeKeyMap.h"

class BlockDuration;

class BlockCurveSpeed : public IBlockCurveSpeed {
 public:
  using PointPtr = std::shared_ptr<BlockCurveSpeedPoint>;
  using PointMap = TimeKeyMap<PointPtr>;
  using SegmentMap = TimeKeyMap<std::shared_ptr<BlockCurveSegment>>;

  static constexpr double MinSpeed = 0.1;
  static constexpr double MaxSpeed = 10.0;
  static constexpr double kDefaultFrameDurationMs = 100.0;

  // Two default points at 0 and duration; duration must be positive (BVException otherwise).
  BlockCurveSpeed(const TimeKey& duration, BlockDuration* owner);
  ~BlockCurveSpeed();
  BlockCurveSpeed(const BlockCurveSpeed&) = delete;
  BlockCurveSpeed& operator=(const BlockCurveSpeed&) = delete;

  // IBlockCurveSpeed
  int ReservedOperation1(void*, void*, void*) override { return 0; }
  std::shared_ptr<void> ReservedOperation2(void*, void*, void*) override { return nullptr; }
  int ReservedOperation3(void*, void*, void*, void*, void*) override { return 0; }
  bool IsSpeedChanged() override;
  std::shared_ptr<AttributeCommand> Reset() override;
  ValueKey GetBaseSpeed() override { return baseSpeed; }
  std::shared_ptr<AttributeCommand> SetBaseSpeed(ValueKey speed) override;
  std::vector<BlockCurveSpeedPoint> GetPoints() override;
  BlockCurveSpeedPoint GetPointAt(TimeKey time) override;
  bool CanAddPoint(TimeKey time, bool checkStuck) override;
  std::shared_ptr<AttributeCommand> AddPoint(TimeKey time, bool stuck) override;
  bool HasPoint(TimeKey time) override;
  std::shared_ptr<AttributeCommand> RemovePoint(TimeKey time) override;
  bool StartFixPoint(BlockCurveSpeedPoint& point, const std::string& reason) override;
  void GetFixPointMoveLimit(TimeKey* low, TimeKey* high) override;
  bool FixPointMoveOnFile(TimeKey& time, TimeKey* blockShift) override;
  bool FixPointChangeSpeed(ValueKey& speedL, ValueKey& speedR, TimeKey* blockShift) override;
  bool FixPointChangeWeight(ValueKey& weight) override;
  void GetSpeedChangeLimit(BlockCurveSpeedPoint point, SpeedChangeType type, TimeKey* low, TimeKey* high) override;
  bool PointMoveOnCurveSequence(TimeKey& offset, SpeedChangeType type) override;
  std::shared_ptr<AttributeCommand> EndFixPoint(bool commit) override;
  bool StartFixPoint(std::vector<BlockCurveSpeedPoint>& points, const std::string& reason) override;
  void PointsMoveLimitOnFileSequence(TimeKey* low, TimeKey* high) override;
  bool PointsMoveOnFileSequence(TimeKey& offset, TimeKey* blockShift) override;
  bool PointsChangeSpeed(ValueKey deltaL, ValueKey deltaR, TimeKey* blockShift) override;
  bool PointsChangeWeight(ValueKey weight) override;
  std::shared_ptr<AttributeCommand> EndFixPoints(bool commit) override;
  // count must be at least 1 (an empty result otherwise).
  std::vector<PairF> DrawingSegmentBezierCurve(TimeKey time, int count) override;
  SpeedCSTime ConvertToSpeedCSTime(TimeKey sourceFileTime) override;
  TimeKey ConvertToSourceFileTime(SpeedCSTime time) override;

  // Takes over other's frame duration, duration, points (deep copies) and base speed.
  void Copy(std::shared_ptr<IBlockCurveSpeed> other);
  std::shared_ptr<BlockCurveSpeed> Clone();
  // Rebuilds this curve from the block-time range [blockStart, blockEnd) of source, stretched
  // over this curve's duration. An empty or reversed range is refused (false, nothing changes).
  bool CopyRange(std::shared_ptr<IBlockCurveSpeed> source, TimeKey blockStart, TimeKey blockEnd);
  // Keeps the points before time (side 0) or after it (any other side); time is a block time when
  // fromBlockTime is set. Always true.
  bool Cut(TimeKey time, int side, bool fromBlockTime);

  void SetFrameDuration(const TimeKey& frameDuration) { framedur = frameDuration; }
  TimeKey GetFrameDuration() const { return framedur; }
  // Sets baseSpeed without an edit bracket and without refresh.
  void AssignBaseSpeed(const ValueKey& speed) { baseSpeed = speed; }
  TimeKey GetDuration() const { return duration; }

  void RefreshPoints();
  void RefreshSegments();

  // {"framedur","duration","baseSpeed","points":[{"sourceFileTime","weight","stuck","speedL",
  // "speedR","curveTime"}]}.
  rapidjson::Value Serialize(rapidjson::Document& document);
  // Changes nothing unless value is an object holding the four keys; a point element that is not
  // an object with the six keys stops the reading and keeps the points. A curve that would break
  // the model (fewer than two points, a speed or frame duration that is not positive, a weight
  // outside [0, 1], a negative time) throws SerializationException and changes nothing.
  void Unserialize(const rapidjson::Value& value);

  TimeKey SourceFileTimeToCurveTime(const TimeKey& sourceFileTime) const;
  TimeKey CurveTimeToSourceFileTime(const TimeKey& curveTime) const;
  TimeKey SourceFileTimeToBlockTime(const TimeKey& sourceFileTime) const;
  TimeKey BlockTimeToSourceFileTime(const TimeKey& blockTime) const;

  // The point exactly at time (into exact) and its neighbours; without one there, the last point
  // before and the first after. Missing ones are empty.
  std::pair<PointPtr, PointPtr> FindNeighbours(const TimeKey& time, const PointMap& map, PointPtr* exact) const;
  // A copy of the point at time; at an edge of the valid range without a point, a new one there
  // (created set); otherwise an invalid point.
  BlockCurveSpeedPoint PointAt(const TimeKey& time, bool* created);
  // A point at sourceFileTime whose speeds keep the timing around it; empty when one exists.
  PointPtr NewPointAt(const TimeKey& sourceFileTime);
  PointPtr PreviousPoint(const PointPtr& point) const;
  PointPtr NextPoint(const PointPtr& point) const;

  // The edit bracket; BeginCurveEdit is false when the owner cannot take a snapshot.
  bool BeginCurveEdit();
  std::shared_ptr<AttributeCommand> EndCurveEdit(bool commit);

  bool IsFixing() const { return !fixSnapshot.empty(); }
  const PointMap& GetPointMap() const { return points; }
  const SegmentMap& GetSegmentsBySource() const { return segmentsBySource; }

 private:
  // The owner's played source range; [0, duration] without an owner.
  FileFragment ValidRange() const;
  bool OwnerPlaysReversed() const;
  static PointMap DeepCopy(const PointMap& map);
  // The points, plus those PointAt would create at the edges of the valid range.
  PointMap PointsWithEdges();
  void RestoreSnapshot();
  // The points of the multi-point fixing, ordered by time; an element without a point is a
  // broken invariant.
  std::vector<PointPtr> Selection() const;
  // The points just outside a non-empty selection, or its own first and last point where it
  // reaches an end of the curve: the span whose played length a selection edit changes.
  std::pair<PointPtr, PointPtr> SelectionSpan(const std::vector<PointPtr>& selected) const;
  // Neighbours of the point at time, the missing ones replaced by the points PointAt would create
  // at the edges of the valid range.
  std::pair<PointPtr, PointPtr> NeighboursWithEdges(const TimeKey& time, PointPtr* exact);
  // The ramp from a to b over source-file time (x) drawn with the given handle weight.
  static std::shared_ptr<BezierCurve> MakeSourceBezier(const BlockCurveSpeedPoint& a, const BlockCurveSpeedPoint& b,
                                                       const ValueKey& weight);
  PointPtr LastPointBefore(const TimeKey& time) const;
  PointPtr FirstPointAfter(const TimeKey& time) const;

  TimeKey framedur{kDefaultFrameDurationMs};
  TimeKey duration;
  PointMap points;
  SegmentMap segmentsBySource;
  SegmentMap segmentsByCurve;
  PointMap fixSnapshot;  // non-empty exactly while a fixing is open
  BlockCurveSpeedPoint fixPoint;
  std::vector<BlockCurveSpeedPoint> fixPoints;
  TimeKey fixMoveLow{0.0};
  TimeKey fixMoveHigh{0.0};
  std::map<SpeedChangeType, TimeKey> speedChangeLow;
  std::map<SpeedChangeType, TimeKey> speedChangeHigh;
  std::string fixReason;
  ValueKey baseSpeed{1.0};
  BlockDuration* owner;  // not owned
};
