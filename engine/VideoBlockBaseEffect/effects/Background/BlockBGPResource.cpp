#include "VideoBlockBaseEffect/effects/Background/BlockBGPResource.h"

#include "Base/BVException.h"

BlockBGPResource::BlockBGPResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("BlockBGP");
  SetTitle("BlockBGP");
}

BlockBGPResource::~BlockBGPResource() = default;

bool BlockBGPResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> BlockBGPResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void BlockBGPResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> BlockBGPResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the BlockBGP effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
