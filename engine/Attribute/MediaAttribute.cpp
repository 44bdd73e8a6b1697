#include "Attribute/MediaAttribute.h"

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/Effect.h"

MediaAttribute::MediaAttribute(const std::string& name) : name_(name) {}

MediaAttribute::~MediaAttribute() = default;

std::string MediaAttribute::GetName() const { return name_; }

std::shared_ptr<BlockAttribute> MediaAttribute::GetBlockAttribute() {
  return blockAttribute_ ? blockAttribute_->weak_from_this().lock() : nullptr;
}

void MediaAttribute::SetBlockAttribute(BlockAttribute* block) { blockAttribute_ = block; }

void MediaAttribute::AddEffect(std::shared_ptr<Effect> effect) { effects_.push_back(std::move(effect)); }

std::shared_ptr<Effect> MediaAttribute::FindEffectByName(const std::string& name) {
  for (auto& effect : effects_) {
    if (effect && effect->GetName() == name) return effect;
  }
  return nullptr;
}
