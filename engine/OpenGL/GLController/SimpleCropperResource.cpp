#include "OpenGL/GLController/SimpleCropperResource.h"

#include "Base/BVException.h"

SimpleCropperResource::SimpleCropperResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("SimpleCropper");
  SetTitle("SimpleCropper");
}

SimpleCropperResource::~SimpleCropperResource() = default;

bool SimpleCropperResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> SimpleCropperResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void SimpleCropperResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> SimpleCropperResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the SimpleCropper effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
