#include "Attribute/Effect.h"

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "Attribute/UniversalInfo.h"
#include "Base/BVException.h"
#include "Decoder/EffectResource.h"
#include "Decoder/VideoFrame.h"

namespace {

std::string ResourceName(const std::shared_ptr<EffectResource>& resource) {
  return resource ? resource->UUIDRef() : std::string();
}

[[noreturn]] void ThrowEffectModelNotBuilt(const char* function, int line) {
  throw BVException(std::string("Effect model not built yet: Effect::") + function, function, __FILE__, line);
}

}  // namespace

Effect::Effect(const std::string& resourceName, MediaAttribute* parentAttribute)
    : resourceName_(resourceName), parentAttribute_(parentAttribute) {}

Effect::Effect(const std::string& resourceName, Effect* parentEffect)
    : resourceName_(resourceName), parentEffect_(parentEffect) {}

Effect::Effect(std::shared_ptr<EffectResource> resource, MediaAttribute* parentAttribute)
    : resourceName_(ResourceName(resource)), resource_(std::move(resource)), parentAttribute_(parentAttribute) {}

Effect::Effect(std::shared_ptr<EffectResource> resource, Effect* parentEffect)
    : resourceName_(ResourceName(resource)), resource_(std::move(resource)), parentEffect_(parentEffect) {}

Effect::~Effect() = default;

std::shared_ptr<Effect> Effect::SharedFromThis() { return weak_from_this().lock(); }

std::shared_ptr<Effect> Effect::GetParentEffect() {
  return parentEffect_ ? parentEffect_->SharedFromThis() : nullptr;
}

std::shared_ptr<MediaAttribute> Effect::LockParentAttribute() {
  if (parentAttribute_) return parentAttribute_->weak_from_this().lock();
  if (parentEffect_) return parentEffect_->LockParentAttribute();
  return nullptr;
}

std::shared_ptr<BlockAttribute> Effect::GetBlockAttribute() {
  auto attribute = LockParentAttribute();
  return attribute ? attribute->GetBlockAttribute() : nullptr;
}

std::string Effect::GetResourceName() const { return resourceName_; }

std::string Effect::GetName() const { return name_.empty() ? resourceName_ : name_; }

void Effect::SetName(const std::string& name) { name_ = name; }

uint8_t Effect::AddSetting(std::shared_ptr<EffectSettingBase> setting) {
  settings_.push_back(std::move(setting));
  return static_cast<uint8_t>(settings_.size() - 1);
}

std::vector<std::shared_ptr<EffectSettingBase>> Effect::GetSettingList() { return settings_; }

std::shared_ptr<EffectSettingBase> Effect::GetSettingById(const std::string& id) {
  for (auto& setting : settings_) {
    if (setting && setting->GetId() == id) return setting;
  }
  return nullptr;
}

std::shared_ptr<EffectSettingBase> Effect::SettingAt(uint8_t index) {
  if (index >= settings_.size()) {
    throw BVException(StringFormat("setting index %u out of range (%zu settings)", static_cast<unsigned>(index),
                                   settings_.size()),
                      "GetSetting", __FILE__, __LINE__);
  }
  return settings_[index];
}

rapidjson::Value Effect::Serialize(rapidjson::Document&) { ThrowEffectModelNotBuilt("Serialize", __LINE__); }

void Effect::Unserialize(const rapidjson::Value&) { ThrowEffectModelNotBuilt("Unserialize", __LINE__); }

std::shared_ptr<VideoFrame> Effect::Render(std::shared_ptr<UniversalInfo> info,
                                           std::vector<std::shared_ptr<MediaFrame>> frames) {
  return VideoFrame::FromMediaFrames(info ? info->device : nullptr, frames, false, nullptr);
}

bool Effect::Reset(std::shared_ptr<AttributeEvent>) { ThrowEffectModelNotBuilt("Reset", __LINE__); }

rapidjson::Value Effect::SerializeValue(rapidjson::Document& doc) { return Serialize(doc); }
