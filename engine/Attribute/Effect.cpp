#include "Attribute/Effect.h"

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/MediaAttribute.h"
#include "Base/BVException.h"

Effect::Effect(const std::string& resourceName, MediaAttribute* parentAttribute)
    : resourceName_(resourceName), parentAttribute_(parentAttribute) {}

Effect::Effect(const std::string& resourceName, Effect* parentEffect)
    : resourceName_(resourceName), parentEffect_(parentEffect) {}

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
