#pragma once
// IBlockCurveSpeed: the speed curve of a block as the editor sees it: its points, its base
// speed, point edits and the fixings (live drags of points). BlockCurveSpeed is the only
// implementation; it is owned and destroyed through std::shared_ptr<BlockCurveSpeed>, so the
// interface has no virtual destructor and a protected one keeps it from being deleted directly.
//
// A "command" result is the owner's undo command of the edit, empty when nothing changed.
// Threads: none; one thread at a time, and a whole fixing on one thread.

#include <memory>
#include <string>
#include <vector>

#include "Attribute/BlockAttribute/BlockCurveSpeedPoint.h"
#include "Attribute/BlockAttribute/SpeedCSTime.h"
#include "Attribute/BlockAttribute/SpeedChangeType.h"
#include "Base/PairF.h"
#include "Base/TimeKey.h"

class AttributeCommand;

class IBlockCurveSpeed : public std::enable_shared_from_this<IBlockCurveSpeed> {
 public:
  // Three slots kept free for later use; they do nothing.
  virtual int ReservedOperation1(void* a, void* b, void* c) = 0;
  virtual std::shared_ptr<void> ReservedOperation2(void* a, void* b, void* c) = 0;
  virtual int ReservedOperation3(void* a, void* b, void* c, void* d, void* e) = 0;

  virtual bool IsSpeedChanged() = 0;
  virtual std::shared_ptr<AttributeCommand> Reset() = 0;
  virtual ValueKey GetBaseSpeed() = 0;
  virtual std::shared_ptr<AttributeCommand> SetBaseSpeed(ValueKey speed) = 0;
  virtual std::vector<BlockCurveSpeedPoint> GetPoints() = 0;
  virtual BlockCurveSpeedPoint GetPointAt(TimeKey time) = 0;
  virtual bool CanAddPoint(TimeKey time, bool checkStuck) = 0;
  virtual std::shared_ptr<AttributeCommand> AddPoint(TimeKey time, bool stuck) = 0;
  virtual bool HasPoint(TimeKey time) = 0;
  virtual std::shared_ptr<AttributeCommand> RemovePoint(TimeKey time) = 0;

  // Single-point fixing.
  virtual bool StartFixPoint(BlockCurveSpeedPoint& point, const std::string& reason) = 0;
  virtual void GetFixPointMoveLimit(TimeKey* low, TimeKey* high) = 0;
  virtual bool FixPointMoveOnFile(TimeKey& time, TimeKey* blockShift) = 0;
  virtual bool FixPointChangeSpeed(ValueKey& speedL, ValueKey& speedR, TimeKey* blockShift) = 0;
  virtual bool FixPointChangeWeight(ValueKey& weight) = 0;
  virtual void GetSpeedChangeLimit(BlockCurveSpeedPoint point, SpeedChangeType type, TimeKey* low, TimeKey* high) = 0;
  virtual bool PointMoveOnCurveSequence(TimeKey& offset, SpeedChangeType type) = 0;
  virtual std::shared_ptr<AttributeCommand> EndFixPoint(bool commit) = 0;

  // Multi-point fixing.
  virtual bool StartFixPoint(std::vector<BlockCurveSpeedPoint>& points, const std::string& reason) = 0;
  virtual void PointsMoveLimitOnFileSequence(TimeKey* low, TimeKey* high) = 0;
  virtual bool PointsMoveOnFileSequence(TimeKey& offset, TimeKey* blockShift) = 0;
  virtual bool PointsChangeSpeed(ValueKey deltaL, ValueKey deltaR, TimeKey* blockShift) = 0;
  virtual bool PointsChangeWeight(ValueKey weight) = 0;
  virtual std::shared_ptr<AttributeCommand> EndFixPoints(bool commit) = 0;

  // Drawing and anchored positions.
  virtual std::vector<PairF> DrawingSegmentBezierCurve(TimeKey time, int count) = 0;
  virtual SpeedCSTime ConvertToSpeedCSTime(TimeKey sourceFileTime) = 0;
  virtual TimeKey ConvertToSourceFileTime(SpeedCSTime time) = 0;

 protected:
  ~IBlockCurveSpeed() = default;
};
