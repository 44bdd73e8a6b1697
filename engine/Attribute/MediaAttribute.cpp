#include "Attribute/MediaAttribute.h"

#include "Attribute/BlockAttribute/BlockAttribute.h"

MediaAttribute::MediaAttribute(const std::string& name) : name_(name) {}

MediaAttribute::~MediaAttribute() = default;

std::string MediaAttribute::GetName() const { return name_; }

std::shared_ptr<BlockAttribute> MediaAttribute::GetBlockAttribute() {
  return blockAttribute_ ? blockAttribute_->weak_from_this().lock() : nullptr;
}

void MediaAttribute::SetBlockAttribute(BlockAttribute* block) { blockAttribute_ = block; }
