#include "OpenGL/GLController/SimpleCropperResource.h"

#include "Base/BVException.h"

SimpleCropperResource::SimpleCropperResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("SimpleCropper");
  SetTitle("SimpleCropper");
}

SimpleCropperResource::~SimpleCropperResource() = default;

std::shared_ptr<Effect> SimpleCropperResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the SimpleCropper effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
