#include "MaskEffect/MaskMainRes.h"

#include "Base/BVException.h"

MaskMainRes::MaskMainRes() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Mask");
  SetTitle("Mask");
}

MaskMainRes::~MaskMainRes() = default;

bool MaskMainRes::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> MaskMainRes::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void MaskMainRes::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> MaskMainRes::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the Mask effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
