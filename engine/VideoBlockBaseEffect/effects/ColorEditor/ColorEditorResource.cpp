#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"

#include "Base/BVException.h"

ColorEditorResource::ColorEditorResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("ColorEditor");
  SetTitle("ColorEditor");
}

ColorEditorResource::~ColorEditorResource() = default;

std::shared_ptr<Effect> ColorEditorResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  throw BVException("the ColorEditor effect is not available yet", "CreateEffect", __FILE__, __LINE__);
}
