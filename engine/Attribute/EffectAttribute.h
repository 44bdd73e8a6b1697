#pragma once
// EffectAttribute: the media attribute of a stand-alone effect block: one effect, no streams.
// It accepts no added effects and copies only from effect attributes.

#include "Attribute/MediaAttribute.h"

class EffectAttribute : public MediaAttribute {
 public:
  // More than one effect is a broken precondition: logged, then BVException (after the base
  // has adopted and numbered them).
  EffectAttribute(std::shared_ptr<Resource> resource, EffectList effects, BlockAttribute* owner = nullptr);
  ~EffectAttribute() override;

  std::shared_ptr<MediaAttribute> Clone(BlockAttribute* owner) override;
  bool CanAddEffect(std::shared_ptr<EffectResource> effectResource) override;
  bool Copy(std::shared_ptr<MediaAttribute> other) override;
  bool ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration) override;
};
