/*
 * Supplies the answers of a setting that has no block: times pass through unchanged, flags are
 * false and the play duration is 0. Each block-time service first runs the same guard on its
 * argument and on the virtual ParentBlockAttr, and throws if either one is present.
 */
#include "Attribute/AttributeCurve/EffectSettingBase.h"

#include "Base/BVException.h"

namespace {

// Block durations belong to the block attributes, which cannot answer yet: say so rather than
// give a time that was never converted.
void RequireNoBlock(const std::shared_ptr<IBlockDuration>& blockDuration, const std::shared_ptr<BlockAttribute>& block,
                    const char* function) {
  // Only presence is tested. A subclass that returns a block from ParentBlockAttr therefore has to
  // override the services as well, or the inherited ones throw.
  if (blockDuration || block) {
    throw BVException("block durations are not available to settings yet", function, __FILE__, __LINE__);
  }
}

}  // namespace

EffectSettingBase::EffectSettingBase(const TimeKey& settingDuration)
    : duration(settingDuration), validStart(0.0), validEnd(settingDuration) {}

EffectSettingBase::~EffectSettingBase() = default;

// Leaves duration alone and stores both ends as given, without checking their order.
void EffectSettingBase::SetValidRange(const TimeKey& start, const TimeKey& end) {
  validStart = start;
  validEnd = end;
}

std::shared_ptr<BlockAttribute> EffectSettingBase::ParentBlockAttr() const { return nullptr; }

TimeKey EffectSettingBase::ToFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration> blockDuration) {
  RequireNoBlock(blockDuration, ParentBlockAttr(), "ToFileTime");
  return time;
}

// Like ToFileTime it returns its input, so converting there and back gives the same time.
TimeKey EffectSettingBase::FromFileTime(const TimeKey& time, std::shared_ptr<IBlockDuration> blockDuration) {
  RequireNoBlock(blockDuration, ParentBlockAttr(), "FromFileTime");
  return time;
}

bool EffectSettingBase::HasBlockCurveSpeed(std::shared_ptr<IBlockDuration> blockDuration) {
  RequireNoBlock(blockDuration, ParentBlockAttr(), "HasBlockCurveSpeed");
  return false;
}

bool EffectSettingBase::IsBlockReversed(std::shared_ptr<IBlockDuration> blockDuration) {
  RequireNoBlock(blockDuration, ParentBlockAttr(), "IsBlockReversed");
  return false;
}

TimeKey EffectSettingBase::GetBlockPlayDuration(std::shared_ptr<IBlockDuration> blockDuration) {
  RequireNoBlock(blockDuration, ParentBlockAttr(), "GetBlockPlayDuration");
  // Zero here stands for having no block, not for a measured length.
  return 0.0;
}

AttributeCurve* EffectSettingBase::CloneCurve() { return nullptr; }
