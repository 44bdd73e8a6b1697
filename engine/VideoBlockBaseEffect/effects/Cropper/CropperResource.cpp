/*
 * Supplies the crop effect to the plug-in host: registration passes on a factory function, that
 * factory yields CropperResource objects, and each resource builds Croppers for blocks.
 */
#include "VideoBlockBaseEffect/effects/Cropper/CropperResource.h"

#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "Base/BVException.h"
#include "VideoBlockBaseEffect/effects/Cropper/Cropper.h"

CropperResource::CropperResource() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Cropper");
  SetTitle("Cropper");
  SetDuration(0.0);
  SetPath("");
  SetRelativePath("");
}

CropperResource::~CropperResource() = default;

std::shared_ptr<Resource> CropperResource::Create() { return std::make_shared<CropperResource>(); }

std::shared_ptr<Effect> CropperResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  const BlockEffectTimes times = BlockEffectTimesOf(blockDuration);
  // weak_from_this gives an empty pointer when no shared_ptr owns this object, as with one on the
  // stack; the check below then throws before a Cropper could be built around a null resource.
  auto self = std::dynamic_pointer_cast<CropperResource>(weak_from_this().lock());
  if (!self) throw BVException("the Cropper resource is not shared", "CreateEffect", __FILE__, __LINE__);
  return std::make_shared<Cropper>(times.first, times.second, self, nullptr);
}

void* CreateCropperPlugin(const PluginObjectParams* params) { return CreateBlockEffectPlugin<CropperResource>(params); }

void RegisterCropperPlugin(const PluginPlatformServices* services, PluginDestroyFunction destroy) {
  RegisterBlockEffectPlugin(services, "Cropper", &CreateCropperPlugin, destroy);
}
