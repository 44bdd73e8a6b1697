#include "VideoBlockBaseEffect/effects/Vignetter/VignetterResource.h"

#include "Base/BVException.h"

VignetterResource::VignetterResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Vignetter");
  SetTitle("Vignetter");
}

VignetterResource::~VignetterResource() = default;

bool VignetterResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> VignetterResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void VignetterResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> VignetterResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the Vignetter effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
