/*
 * Builds the resource that describes the multi-colour effect and hands new MultiColor effects to
 * blocks. The host gets CreateMultiColorPlugin through RegisterMultiColorPlugin, under the same
 * name the constructor sets as UUID. Each effect created here keeps a pointer to its resource and
 * starts without an owner.
 */
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColorResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/MultiColor/MultiColor.h"

MultiColorResource::MultiColorResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("MultiColor");
  SetTitle("MultiColor");
}

MultiColorResource::~MultiColorResource() = default;

std::shared_ptr<Effect> MultiColorResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  // weak_from_this gives an empty pointer instead of throwing when no shared_ptr owns this
  // resource.
  auto self = std::dynamic_pointer_cast<MultiColorResource>(weak_from_this().lock());
  return std::make_shared<MultiColor>(blockDuration, std::move(self), nullptr);
}

std::shared_ptr<ColorEditorResource> SharedMultiColorChildResource() {
  // Initialisation of a local static is thread-safe, so concurrent first calls get the same
  // resource.
  static const std::shared_ptr<ColorEditorResource> resource = std::make_shared<ColorEditorResource>();
  return resource;
}

std::shared_ptr<Resource> CreateMultiColorResource() { return CreateBlockEffectResource<MultiColorResource>(); }

void* CreateMultiColorPlugin(const PluginObjectParams* params) {
  return CreateBlockEffectPlugin<MultiColorResource>(params);
}

void RegisterMultiColorPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "MultiColor", &CreateMultiColorPlugin, destroy);
}
