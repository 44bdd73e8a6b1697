#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettingsResource.h"

#include "Base/BVException.h"

VideoSettingsResource::VideoSettingsResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("VideoSettings");
  SetTitle("VideoSettings");
}

VideoSettingsResource::~VideoSettingsResource() = default;

std::shared_ptr<Effect> VideoSettingsResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the VideoSettings effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
