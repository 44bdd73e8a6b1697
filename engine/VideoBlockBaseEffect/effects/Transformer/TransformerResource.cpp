#include "VideoBlockBaseEffect/effects/Transformer/TransformerResource.h"

#include "Base/BVException.h"

TransformerResource::TransformerResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Transformer");
  SetTitle("Transformer");
}

TransformerResource::~TransformerResource() = default;

bool TransformerResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> TransformerResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void TransformerResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> TransformerResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the Transformer effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
