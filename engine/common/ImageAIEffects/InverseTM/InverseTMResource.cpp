#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"

#include "common/ImageAIEffects/InverseTM/InverseTM.h"

InverseTMResource::InverseTMResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("InverseTM");
  SetTitle("InverseTM");
}

InverseTMResource::~InverseTMResource() = default;

std::shared_ptr<Effect> InverseTMResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  return std::make_shared<InverseTM>(std::static_pointer_cast<InverseTMResource>(shared_from_this()), nullptr);
}
