#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"

#include "Base/BVException.h"

CropperResource::CropperResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Cropper");
  SetTitle("Cropper");
}

CropperResource::~CropperResource() = default;

bool CropperResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> CropperResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void CropperResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> CropperResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the Cropper effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
