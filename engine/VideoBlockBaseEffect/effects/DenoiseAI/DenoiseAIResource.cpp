#include "VideoBlockBaseEffect/effects/DenoiseAI/DenoiseAIResource.h"

#include "Base/BVException.h"

DenoiseAIResource::DenoiseAIResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("DenoiseAI");
  SetTitle("DenoiseAI");
}

DenoiseAIResource::~DenoiseAIResource() = default;

bool DenoiseAIResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> DenoiseAIResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void DenoiseAIResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> DenoiseAIResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the DenoiseAI effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
