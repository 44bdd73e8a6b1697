#include "Attribute/BlockAttribute/BlockAttribute.h"

#include "Attribute/MediaAttribute.h"
#include "Attribute/BlockAttribute/IBlockDuration.h"

std::shared_ptr<BlockAttribute> BlockAttribute::Create(std::shared_ptr<EventManager> eventManager,
                                                       std::shared_ptr<IBlockDuration> duration,
                                                       std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes) {
  std::shared_ptr<BlockAttribute> block(
      new BlockAttribute(std::move(eventManager), std::move(duration), std::move(mediaAttributes)));
  for (auto& attribute : block->mediaAttributes_) {
    if (attribute) attribute->SetBlockAttribute(block.get());
  }
  return block;
}

BlockAttribute::BlockAttribute(std::shared_ptr<EventManager> eventManager, std::shared_ptr<IBlockDuration> duration,
                               std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes)
    : eventManager_(std::move(eventManager)),
      blockDuration_(std::move(duration)),
      mediaAttributes_(std::move(mediaAttributes)) {}

BlockAttribute::~BlockAttribute() {
  for (auto& attribute : mediaAttributes_) {
    if (attribute) attribute->SetBlockAttribute(nullptr);
  }
}

std::shared_ptr<IBlockDuration> BlockAttribute::GetBlockDuration() { return blockDuration_; }

std::shared_ptr<EventManager> BlockAttribute::GetEventManager() { return eventManager_; }

std::shared_ptr<MediaAttribute> BlockAttribute::FindAttributeByName(const std::string& name) {
  for (auto& attribute : mediaAttributes_) {
    if (attribute && attribute->GetName() == name) return attribute;
  }
  return nullptr;
}
