#include "VideoBlockBaseEffect/effects/LensCorrection/LensCorrectionResource.h"

#include "Base/BVException.h"

LensCorrectionResource::LensCorrectionResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("LensCorrection");
  SetTitle("LensCorrection");
}

LensCorrectionResource::~LensCorrectionResource() = default;

bool LensCorrectionResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> LensCorrectionResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void LensCorrectionResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> LensCorrectionResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the LensCorrection effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
