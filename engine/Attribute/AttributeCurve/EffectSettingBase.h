#pragma once
// EffectSettingBase, as far as the attribute curves use it: a setting's valid range and
// duration, and the block-time services through which a curve follows its block (setting time
// to source-file time and back, the block's play duration, direction and speed curve). The
// settings framework owns the full class; this declaration carries only these members, with
// the framework's names, so the curves build and can be tested before the two are joined.
//
// A setting here is never attached to an effect, so it has no block: the services give their
// no-block answers (times unchanged, false, 0). Block durations cannot be resolved yet, so a
// service handed one throws. Subclasses answer for a block of their own.
//
// Always held by std::shared_ptr.
// Threads: no lock; callers serialise access.

#include <memory>

#include "Base/TimeKey.h"

class AttributeCurve;
class BlockAttribute;
class IBlockDuration;

class EffectSettingBase : public std::enable_shared_from_this<EffectSettingBase> {
 public:
  // Valid from 0 to the duration.
  explicit EffectSettingBase(const TimeKey& duration);
  virtual ~EffectSettingBase();
  EffectSettingBase(const EffectSettingBase&) = delete;
  EffectSettingBase& operator=(const EffectSettingBase&) = delete;

  TimeKey GetDuration() const { return duration; }
  TimeKey ValidStart() const { return validStart; }
  TimeKey ValidEnd() const { return validEnd; }
  void SetValidRange(const TimeKey& start, const TimeKey& end);

  // The block of the effect that owns the setting; empty for a detached setting.
  virtual std::shared_ptr<BlockAttribute> ParentBlockAttr() const;
  // Without a block duration the setting's own block's is used; without a block the time is
  // unchanged.
  virtual TimeKey ToFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  virtual TimeKey FromFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  virtual bool HasBlockCurveSpeed(std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  virtual bool IsBlockReversed(std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  // The block's played duration; 0 without a block.
  virtual TimeKey GetBlockPlayDuration(std::shared_ptr<IBlockDuration> blockDuration = nullptr);
  // A new copy of a curve-driven setting's curve, which the caller deletes; null for settings
  // that are not curve-driven.
  virtual AttributeCurve* CloneCurve();

 protected:
  TimeKey duration;
  TimeKey validStart;
  TimeKey validEnd;
};
