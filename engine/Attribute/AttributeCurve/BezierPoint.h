#pragma once
// BezierPoint: one keyframe of an attribute curve with its two Bezier handles, or one of those
// handles. An end point owns its handles (prevControl, nextControl) from construction on; a
// handle points back to its end point without owning it and has no handles of its own.
//
// A point either keeps a time of its own (position curves) or uses its x as its time (value
// curves), chosen once at construction. For the latter, `time` keeps the x it had when the
// point was built or read and is still written, cloned and compared.
//
// A handle whose position is not valid (unset: both coordinates at ValueKey::Lowest, or not
// finite) takes no part in moves or shapes. All comparisons are the tolerant ValueKey ones.
//
// Always held by std::shared_ptr (GetParent of a handle hands out its end point through
// shared_from_this).
// Threads: no lock of its own; the owning curve's caller serialises access.

#include <rapidjson/fwd.h>

#include <memory>

#include "Attribute/AttributeCurve/IBezierPoint.h"
#include "plugin_base/SettingInterpolationType.h"

class BezierPoint : public IBezierPoint, public std::enable_shared_from_this<BezierPoint> {
 public:
  enum CurveType : int {
    CURVE_TYPE_NONE = 0,       // the handles take no part in the shape
    CURVE_TYPE_MANUAL = 1,     // handles set by the user
    CURVE_TYPE_AUTOMATIC = 2,  // handles placed by the curve
  };

  // An end point at (x, y). A negative time makes the point use x as its time.
  BezierPoint(const ValueKey& x, const ValueKey& y, const TimeKey& time);
  BezierPoint(const PairF& position, const TimeKey& time);
  // A handle of parent, at the unset position.
  explicit BezierPoint(BezierPoint* parent);
  // Handles that outlive their end point (a caller may hold one) lose their parent.
  ~BezierPoint() override;

  BezierPoint(const BezierPoint&) = delete;
  BezierPoint& operator=(const BezierPoint&) = delete;

  // {"PosX","PosY" (valid positions only),"time","curveType","intpType","usePosXasTime",
  //  "prevControl","nextControl" (end points),"ref","RefPosX","RefPosY" (with a reference span)}
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads into this point; the handles of an end point read their own objects. Checks the whole
  // object first and throws SerializationException without changing anything when it is not
  // an object or lacks (or mistypes) a member it needs.
  void Unserialize(const rapidjson::Value& value) override;

  TimeKey Time() const override;
  ValueKey GetPosX() const override { return pos.x; }
  ValueKey GetPosY() const override { return pos.y; }
  PairF GetPos() const override { return pos; }
  int GetCurveType() const override { return curveType; }
  int GetIntpType() const override { return intpType; }
  std::shared_ptr<const BezierPoint> GetParent() const override;
  std::shared_ptr<BezierPoint> GetParent();

  // Moves the point and carries its valid handles by the same offset. A non-finite position is
  // refused (logged "Wrong BezierPoint Pos"); the result says whether the point moved.
  bool SetPos(const PairF& position);
  bool SetPosX(const ValueKey& x) { return SetPos(PairF(x, pos.y)); }
  bool SetPosY(const ValueKey& y) { return SetPos(PairF(pos.x, y)); }
  // A point with its own time takes t and nothing else changes; a point that uses x as its
  // time moves to x = t with its valid handles, and its stored `time` stays.
  void SetTime(const TimeKey& t);
  void SetCurveType(int type) { curveType = type; }
  void SetIntpType(int type) { intpType = type; }
  bool UsingPosXAsTime() const { return usePosXasTime; }

  std::shared_ptr<BezierPoint> GetPrevControl() const { return prevControl; }
  std::shared_ptr<BezierPoint> GetNextControl() const { return nextControl; }

  // Both coordinates finite and neither at ValueKey::Lowest.
  bool HasValidPos() const;

  // Records (record true) or drops the start position of this point and of its handles.
  void SaveStartPos(bool record);
  // Puts this point and its handles back at their recorded start positions, each by plain
  // assignment; a point without one stays. The records are kept.
  void RestoreStartPos();

  // The reference span: the offset from a handle's end point to the neighbouring end point,
  // recorded when a move starts. GetRef requires HasRef.
  bool HasRef() const { return ref != nullptr; }
  PairF GetRef() const { return *ref; }
  void SetRef(const PairF& span) { ref = std::make_shared<PairF>(span); }

  bool IsStretchBoundary() const { return stretchBoundary; }
  void MarkStretchBoundary() { stretchBoundary = true; }

  // A new handle-kind point at (handle x, slope from this point to the handle). End points only.
  std::shared_ptr<BezierPoint> PrevSlopeForm();
  std::shared_ptr<BezierPoint> NextSlopeForm();

  // An independent end point with the same time fields, types, mark, handle positions and
  // reference spans (its own and its handles'); the start positions are not copied. End points
  // only.
  std::shared_ptr<BezierPoint> Clone() const;

  // End points: equal stored time, position, types and time kind; when curveType is not 0 the
  // handles must be equal too. Start position, span, parent and mark are not compared.
  friend bool operator==(const BezierPoint& a, const BezierPoint& b);
  friend bool operator!=(const BezierPoint& a, const BezierPoint& b) { return !(a == b); }

 private:
  std::shared_ptr<BezierPoint> SlopeForm(const std::shared_ptr<BezierPoint>& control);

  PairF pos;
  std::shared_ptr<PairF> startPos;
  TimeKey time;
  int curveType = CURVE_TYPE_NONE;
  int intpType = INTERPOLATION_LINEAR;
  bool usePosXasTime = false;
  std::shared_ptr<BezierPoint> prevControl;
  std::shared_ptr<BezierPoint> nextControl;
  BezierPoint* parent = nullptr;  // the owning end point; cleared when it is destroyed
  // A slope form is held by callers, not by its end point, so it reaches the end point weakly.
  bool isSlopeForm = false;
  std::weak_ptr<BezierPoint> slopeFormOwner;
  std::shared_ptr<PairF> ref;
  bool stretchBoundary = false;
};
