#include "VideoBlockBaseEffect/effects/MultiColor/MultiColorResource.h"

#include "Base/BVException.h"

MultiColorResource::MultiColorResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("MultiColor");
  SetTitle("MultiColor");
}

MultiColorResource::~MultiColorResource() = default;

bool MultiColorResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> MultiColorResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void MultiColorResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> MultiColorResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the MultiColor effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
