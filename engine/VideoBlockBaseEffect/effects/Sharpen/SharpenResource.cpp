#include "VideoBlockBaseEffect/effects/Sharpen/SharpenResource.h"

#include "Base/BVException.h"

SharpenResource::SharpenResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Sharpen");
  SetTitle("Sharpen");
}

SharpenResource::~SharpenResource() = default;

bool SharpenResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> SharpenResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void SharpenResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> SharpenResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the Sharpen effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
