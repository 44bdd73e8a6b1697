#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"

#include "Base/BVException.h"

InverseTMResource::InverseTMResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("InverseTM");
  SetTitle("InverseTM");
}

InverseTMResource::~InverseTMResource() = default;

std::shared_ptr<Effect> InverseTMResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the InverseTM effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
