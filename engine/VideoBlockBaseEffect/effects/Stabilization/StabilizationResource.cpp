#include "VideoBlockBaseEffect/effects/Stabilization/StabilizationResource.h"

#include "Base/BVException.h"

StabilizationResource::StabilizationResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Stabilization");
  SetTitle("Stabilization");
}

StabilizationResource::~StabilizationResource() = default;

bool StabilizationResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> StabilizationResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void StabilizationResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> StabilizationResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the Stabilization effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
