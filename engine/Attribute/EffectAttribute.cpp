/*
 * Narrows the base attribute to effect blocks: the constructor enforces the effect limit and the
 * copy methods check the source's type, while MediaAttribute does the copying itself.
 */
#include "Attribute/EffectAttribute.h"

#include "Base/BVException.h"
#include "Base/LogSink.h"

EffectAttribute::EffectAttribute(std::shared_ptr<Resource> resource, EffectList effects, BlockAttribute* owner)
    : MediaAttribute(std::move(resource), nullptr, std::move(effects), owner) {
  SetNames("EffectAttribute", "EffectAttribute", "EffectAttribute");
  // The list was moved into the base, so the count is asked of the attribute; none or one passes,
  // two throw.
  if (GetEffectsByType(kAttributeEffectBase).size() > 1) {
    LogPrint(LOG_ERR, __FILE__, __LINE__, "Effect Attribute support only one effect.");
    throw BVException("Effect Attribute support only one effect.", "EffectAttribute", __FILE__, __LINE__);
  }
}

EffectAttribute::~EffectAttribute() = default;

std::shared_ptr<MediaAttribute> EffectAttribute::Clone(BlockAttribute* owner) {
  // Starting from an empty list passes the constructor's check; Copy then fills the clone.
  auto clone = std::make_shared<EffectAttribute>(resource, EffectList{}, owner);
  clone->Copy(SharedFromThis());
  return clone;
}

bool EffectAttribute::CanAddEffect(std::shared_ptr<EffectResource>) { return false; }

bool EffectAttribute::Copy(std::shared_ptr<MediaAttribute> other) {
  // A null source fails this cast too, so the base never receives one from here.
  if (!std::dynamic_pointer_cast<EffectAttribute>(other)) return false;
  return MediaAttribute::Copy(std::move(other));
}

bool EffectAttribute::ValueCopy(std::shared_ptr<MediaAttribute> other,
                                std::shared_ptr<IBlockDuration> sourceDuration) {
  if (!std::dynamic_pointer_cast<EffectAttribute>(other)) return false;
  return MediaAttribute::ValueCopy(std::move(other), std::move(sourceDuration));
}
