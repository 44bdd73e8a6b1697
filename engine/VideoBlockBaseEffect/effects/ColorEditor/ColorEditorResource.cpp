/*
 * Describes the colour editor as an effect resource, initially marked not loaded, and creates
 * ColorEditor instances for a block duration, handing itself to CreateBlockEffect.
 */
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"

#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditor.h"

ColorEditorResource::ColorEditorResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("ColorEditor");
  SetTitle("ColorEditor");
}

ColorEditorResource::~ColorEditorResource() = default;

std::shared_ptr<Effect> ColorEditorResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<ColorEditor>(*this, blockDuration);
}
