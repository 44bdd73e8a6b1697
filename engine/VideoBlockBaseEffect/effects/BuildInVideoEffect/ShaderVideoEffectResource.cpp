#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/ShaderVideoEffectResource.h"

#include "Base/BVException.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVEHandle.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/BuildInVideoEffectState.h"
#include "VideoBlockBaseEffect/effects/BuildInVideoEffect/WritableVEHandle.h"

ShaderVideoEffectResource::ShaderVideoEffectResource() { SetType(ResourceType::EFFECT); }

ShaderVideoEffectResource::~ShaderVideoEffectResource() = default;

bool ShaderVideoEffectResource::SetSourcePath(const std::string& path) {
  SetRelativePath(path);
  return true;
}

TimeKey ShaderVideoEffectResource::GetDefaultDuration() {
  const TimeKey stored = VideoBlockBaseEffectResource::GetDefaultDuration();
  if (stored < TimeKey(0.0)) return TimeKey(static_cast<double>(GetEffectDurationSetting()));
  return stored;
}

std::shared_ptr<Effect> ShaderVideoEffectResource::CreateShaderEffect() {
  auto self = std::dynamic_pointer_cast<ShaderVideoEffectResource>(weak_from_this().lock());
  std::shared_ptr<Effect> effect;
  if (kind_ == 0) {
    effect = std::make_shared<WritableVEHandle>(self, nullptr, true);
  } else if (kind_ == 1 || kind_ == 2) {
    auto handle = std::make_shared<BuildInVEHandle>(self, nullptr, true);
    handle->SetMode(kind_);
    effect = handle;
  } else {
    return nullptr;
  }
  effect->SetTitle(TitleRef());
  return effect;
}

std::shared_ptr<Effect> ShaderVideoEffectResource::CreateEffect(const std::shared_ptr<IBlockDuration>&) {
  return nullptr;
}

std::shared_ptr<IBlockAttribute> ShaderVideoEffectResource::CreateVideoBlockAttribute(
    const std::shared_ptr<EventManagerSender>&, bool) {
  throw BVException("shader effect blocks are not available yet", "CreateVideoBlockAttribute", __FILE__, __LINE__);
}

std::shared_ptr<IBlockAttribute> ShaderVideoEffectResource::CreateEffectBlockAttribute(
    const std::shared_ptr<EventManagerSender>&) {
  throw BVException("shader effect attributes are not available yet", "CreateEffectBlockAttribute", __FILE__,
                    __LINE__);
}
