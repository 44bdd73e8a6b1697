#include "Attribute/Effect.h"

#include <algorithm>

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

bool Effect::InsertChild(std::shared_ptr<Effect> child, int position) {
  if (!child || child->parentEffect_ != this) return false;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (position < 0 || static_cast<size_t>(position) >= children_.size()) {
    children_.push_back(std::move(child));
  } else {
    children_.insert(children_.begin() + position, std::move(child));
  }
  return true;
}

std::vector<std::shared_ptr<Effect>> Effect::GetChildren() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return children_;
}

bool Effect::RemoveChild(std::shared_ptr<Effect> child) {
  // Declared before the lock so that a child released here is destroyed after it.
  std::shared_ptr<Effect> removed;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  removed = std::move(*it);
  children_.erase(it);
  return true;
}
