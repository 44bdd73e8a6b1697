#include "VideoBlockBaseEffect/effects/Blender/BlenderResource.h"

#include "Base/BVException.h"

BlenderResource::BlenderResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Blender");
  SetTitle("Blender");
}

BlenderResource::~BlenderResource() = default;

bool BlenderResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> BlenderResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void BlenderResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> BlenderResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the Blender effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
