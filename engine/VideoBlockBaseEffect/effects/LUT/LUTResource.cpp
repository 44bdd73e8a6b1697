#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"

#include "Base/BVException.h"

LUTResource::LUTResource(int32_t type, const std::string& uuid, const std::string& title,
                         const std::string& relativePath, const std::string& extra)
    : extra_(extra) {
  SetType(static_cast<ResourceType::Type>(type));
  if (type == ResourceType::EFFECT) {
    SetLoaded(false);
    SetUUID("VideoLUT");
    SetTitle("VideoLUT");
  } else {
    SetUUID(uuid);
    SetTitle(title);
  }
  SetRelativePath(relativePath);
}

LUTResource::~LUTResource() = default;

bool LUTResource::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> LUTResource::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void LUTResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

std::shared_ptr<Effect> LUTResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the VideoLUT effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
