#pragma once
// AttributeCurve: the keyframe curve behind every curve-driven setting. End points
// (BezierPoint) in time order, each joined to the next by a BezierCurve segment, over a
// duration. It evaluates at any time with easing, keeps its segments in step with its points,
// places automatic handles, runs the interactive move protocol (StartMovePoint, MoveTo...,
// EndMovePoint), follows block edits and reads and writes its JSON.
//
// Times are milliseconds. pointMap and curveMap are keyed by whole microseconds (TimeKeyMap):
// two points in one microsecond cannot both be stored, and lookups by time match to the
// microsecond. A point is keyed by its Time(); ReplaceRange is the one exception. Every
// operation that changes points ends by rebuilding all segments (RebuildCurves).
//
// The concrete kinds (ValueKeyCurve, PositionCurve, PositionTimeMap) supply cloning, hit
// testing, adding, removing and moving points.
//
// Threads: curveMutex is taken only by RebuildCurves (to swap in the new segments) and Evaluate,
// so an evaluation never sees the segments half rebuilt. Nothing else locks: callers serialise every other call (the owning
// setting does so under its own recursive lock).

#include <rapidjson/fwd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "Attribute/AttributeCurve/BezierCurve.h"
#include "Attribute/AttributeCurve/BezierPoint.h"
#include "plugin_base/TimeKeyMap.h"
#include "Base/SerializationBase.h"

class EffectSettingBase;
class IBlockDuration;
struct StretchedInfoVec;

class AttributeCurve : public SerializationBase {
 public:
  using PointPtr = std::shared_ptr<BezierPoint>;
  using PointMap = TimeKeyMap<PointPtr>;
  using CurveMap = TimeKeyMap<std::shared_ptr<BezierCurve>>;

  // A point with its neighbours in time; all empty when the point is not found.
  struct Neighbours {
    PointPtr point;
    PointPtr prev;
    PointPtr next;
  };

  AttributeCurve(const TimeKey& duration, const PairF& defaultPos);
  ~AttributeCurve() override;
  AttributeCurve(const AttributeCurve&) = delete;
  AttributeCurve& operator=(const AttributeCurve&) = delete;

  // {"duration", "defaultPosX", "defaultPosY", "pointMap" (only with points)}.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads the object; points are added to those already held (an occupied key keeps its point).
  // Throws SerializationException; a bad point object adds no point at all.
  void Unserialize(const rapidjson::Value& value) override;

  // A new curve of the same kind and content.
  virtual std::unique_ptr<AttributeCurve> Clone() const = 0;
  // Duration, default position and clones of the other's points; the move state stays.
  virtual bool CopyFrom(const AttributeCurve& other);
  // Replaces the points in [start, end] by the source's own point objects (shared, not copied),
  // spread over length (or end - start when length is not above 0). Their times stay as they
  // are: they are keyed by the new times only. A single source point goes to start.
  virtual bool ReplaceRange(const AttributeCurve& source, const TimeKey& start, const TimeKey& end,
                            const ValueKey& length);
  virtual PointPtr FindPointNear(const PairF& position, const ValueKey& tolerance, int skip) = 0;
  // The point at the time, added on the curve's present shape when missing; none outside
  // [0, duration].
  virtual PointPtr AddPointAtTime(const TimeKey& time);
  virtual PointPtr AddPoint(const TimeKey& time, const PairF& position, int linkControls) = 0;
  virtual bool SetCurveType(PointPtr point, int type);
  virtual bool SetIntpType(PointPtr point, int type);
  virtual bool RemovePoint(PointPtr point) = 0;
  // Starts moving an end point, or one of its handles (given as the handle, or as its slope
  // form with slopeForm set). A move in progress is first undone.
  virtual bool StartMovePoint(PointPtr point, bool slopeForm);
  virtual PointPtr MoveToTime(const TimeKey& time, int linkControls);
  virtual PointPtr MoveToValue(const ValueKey& value, int linkControls);
  virtual PointPtr MoveToPoint(const PairF& target, int linkControls) = 0;
  // Keeps (true) or undoes (false) the move in progress; false without one.
  virtual bool EndMovePoint(bool keep);
  // Adds delta's y to every point.
  virtual bool OffsetValues(const PairF& delta);
  // Shifts every point by delta in the setting's source-file time; points that leave the
  // setting's valid range are dropped. False without points or for a delta of 0.
  virtual bool OffsetTimes(std::shared_ptr<EffectSettingBase> setting, const ValueKey& delta);

  bool HasPoints() const { return !pointMap.empty(); }
  unsigned GetPointCount() const { return static_cast<unsigned>(pointMap.size()); }
  std::vector<TimeKey> GetPointTimes() const;
  std::vector<std::shared_ptr<const IBezierPoint>> GetPoints() const;
  std::vector<std::shared_ptr<const IBezierCurve>> GetCurves() const;
  // -1 for a curve without points.
  TimeKey GetFirstTime() const;
  TimeKey GetLastTime() const;
  PointPtr FindPoint(const TimeKey& time) const;
  TimeKey GetDuration() const { return duration; }
  PairF GetDefaultPos() const { return defaultPos; }

  // The entry of an end point of this curve, or end() (logged) when it is not one.
  PointMap::iterator findEndPoint(const PointPtr& point);
  PointMap::const_iterator findEndPoint(const PointPtr& point) const;
  PointPtr GetNextPoint(const PointPtr& point) const;
  PointPtr GetPrevPoint(const PointPtr& point) const;
  std::shared_ptr<BezierCurve> GetNextCurve(const PointPtr& point) const;
  std::shared_ptr<BezierCurve> GetPrevCurve(const PointPtr& point) const;
  Neighbours GetNeighbours(PointMap::const_iterator position) const;
  Neighbours GetNeighboursOf(const PointPtr& point) const;
  // The point at the time or, when none, the last one before it.
  Neighbours GetNeighboursAt(const TimeKey& time) const;

  // The position at the time: the ends are held (no extrapolation), and between points the
  // segment is read at the eased time of the first point's interpolation type unless exact.
  PairF Evaluate(const TimeKey& time, bool exact) const;

  void RebuildCurves();
  // Removes every point and segment and drops a move in progress.
  void Clear();
  // The same point objects in the same order.
  bool operator==(const AttributeCurve& other) const;
  bool operator!=(const AttributeCurve& other) const { return !(*this == other); }

  // Smooth handles: collinear through the point, along prev -> next, one sixth of the
  // neighbours' distance.
  void PlaceAutoControls(const PointPtr& point, const PointPtr& prev, const PointPtr& next);
  void UpdateAutoControls(const PointPtr& point);
  // Turns the opposite handle of the same end point straight away from this one, keeping its
  // length.
  void AlignOppositeControl(const PointPtr& control);
  void AlignControls(const PointPtr& point, const PointPtr& prev, const PointPtr& next);

  // Block edits. The setting is the one that holds this curve; its block decides through
  // source-file time and its speed curve how the keys follow.
  //
  // Splits the curve at start and end (each strictly inside it) so the kept range keeps its
  // shape. Without a block speed curve every point is then re-timed by -start and the duration
  // becomes end - start; with one, the points outside [start, end] are removed instead.
  void Cut(const TimeKey& start, const TimeKey& end, std::shared_ptr<EffectSettingBase> setting);
  // Cut's re-timing without the splits; nothing with a block speed curve.
  void Rebase(const TimeKey& start, const TimeKey& end, std::shared_ptr<EffectSettingBase> setting);
  // Moves content just copied from sourceSetting's curve into the time base of parentSetting
  // (which holds this curve and must belong to a block) through source-file time; keys outside
  // either block's played part are dropped, handles and easing are mirrored between blocks of
  // opposite direction, and the duration becomes targetDuration.
  void ForceSetDuration(const TimeKey& targetDuration, std::shared_ptr<EffectSettingBase> parentSetting,
                        std::shared_ptr<EffectSettingBase> sourceSetting,
                        std::shared_ptr<IBlockDuration> sourceBlockDuration);
  // Re-times the points through the spans of a block stretch; a frozen frame holds the value
  // of its instant between two marked points. Nothing changes when no span changes length.
  void Stretch(const StretchedInfoVec& infoVec);
  // The points of [start, end], cut out as Cut does (from 0 without a block speed curve), as an
  // array of point objects; the curve itself does not change.
  rapidjson::Value PresetSerialize(rapidjson::Document& doc, const TimeKey& start, const TimeKey& end,
                                   std::shared_ptr<EffectSettingBase> setting);
  // Replaces the points in [start, end] by the preset's points spread over that range (a single
  // point goes to start). Throws SerializationException, before any change, for a value that is
  // not an array of point objects.
  void PresetUnserialize(const rapidjson::Value& value, const TimeKey& start, const TimeKey& end);

  // Every point records (or drops) its start position; recording also gives each handle the
  // span to its neighbouring point.
  void SnapshotPoints(bool record);
  // Every point returns to its start position and is keyed by its restored time.
  void RestorePoints();

 protected:
  // Beside the occupied key of target, on the side the move comes from (from), at the first
  // free key: occupant time -/+ 0.0005 ms, or the neighbouring key when that step stays in the
  // occupant's key.
  TimeKey FreeTimeBeside(TimeKey target, const TimeKey& from) const;

  TimeKey duration;
  PairF defaultPos;
  PointMap pointMap;
  CurveMap curveMap;
  PointPtr modificationEndPoint;  // the end point being moved; empty without a move
  PointPtr modificationControl;   // the handle being moved; empty when the end point moves
  bool prevSlopeForm = false;
  bool nextSlopeForm = false;
  // Taken by RebuildCurves and Evaluate only; never held while calling out.
  mutable std::mutex curveMutex;
};
