/*
 * Supplies the crop effect's resource: the constructor sets its type, UUID and title, and
 * CreateEffect builds an effect with a null parent attribute that keeps this resource as its own.
 */
#include "OpenGL/GLController/SimpleCropperResource.h"

#include "OpenGL/GLController/SimpleCropper.h"

SimpleCropperResource::SimpleCropperResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("SimpleCropper");
  SetTitle("SimpleCropper");
}

SimpleCropperResource::~SimpleCropperResource() = default;

std::shared_ptr<Effect> SimpleCropperResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  return std::make_shared<SimpleCropper>(std::static_pointer_cast<EffectResource>(shared_from_this()), nullptr);
}
