#include "Attribute/BlockAttribute/BlockAttribute.h"

#include <algorithm>

#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/MediaAttribute.h"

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

std::shared_ptr<BlockAttribute> BlockAttribute::Create(std::shared_ptr<EventManager> eventManager,
                                                       const TimeKey& defaultDuration, bool withCurve,
                                                       std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes) {
  return Create(std::move(eventManager), BlockDuration::Create(defaultDuration, withCurve, nullptr),
                std::move(mediaAttributes));
}

BlockAttribute::BlockAttribute(std::shared_ptr<EventManager> eventManager, std::shared_ptr<IBlockDuration> duration,
                               std::vector<std::shared_ptr<MediaAttribute>> mediaAttributes)
    : eventManager_(std::move(eventManager)) {
  for (auto& attribute : mediaAttributes) {
    if (attribute) mediaAttributes_.push_back(std::move(attribute));
  }
  // The given duration stays with whoever made it; this block attribute works on its own clone.
  if (duration) blockDuration_ = duration->Clone(this);
  if (auto own = std::dynamic_pointer_cast<BlockDuration>(blockDuration_)) {
    own->SetCallbacks([this](CutInfo file, CutInfo block) { OnBlockCut(file, block); },
                      [this](StretchedInfoVec file, StretchedInfoVec block) { OnBlockStretch(file, block); },
                      [this](TimeKey file, TimeKey block) { OnBlockDurationChanged(file, block); });
  }
}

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

std::shared_ptr<MediaAttribute> BlockAttribute::GetAttribute(const std::string& name) { return FindAttributeByName(name); }

std::shared_ptr<IBlockAttribute> BlockAttribute::Clone(std::shared_ptr<EventManager> eventManager) {
  std::shared_ptr<BlockAttribute> clone;
  if (blockDuration_) {
    clone = Create(std::move(eventManager), blockDuration_->GetDefaultDuration(), blockDuration_->HasCurveSpeed(), {});
  } else {
    clone = Create(std::move(eventManager), std::shared_ptr<IBlockDuration>(), {});
  }
  clone->DoCopy(shared_from_this());
  return clone;
}

bool BlockAttribute::DoCopy(std::shared_ptr<IBlockAttribute> source) {
  auto other = std::dynamic_pointer_cast<BlockAttribute>(source);
  if (!other) return false;
  std::vector<std::shared_ptr<MediaAttribute>> attributes;
  for (const auto& theirs : other->mediaAttributes_) {
    if (auto mine = GetAttribute(theirs->GetName())) {
      mine->Copy(theirs);
      attributes.push_back(mine);
    } else {
      attributes.push_back(theirs->Clone(this));
    }
  }
  for (auto& old : mediaAttributes_) {
    bool kept = std::find(attributes.begin(), attributes.end(), old) != attributes.end();
    if (!kept && old->GetBlockAttribute().get() == this) old->SetBlockAttribute(nullptr);
  }
  mediaAttributes_ = std::move(attributes);
  if (blockDuration_ && other->blockDuration_) blockDuration_->Copy(other->blockDuration_);
  return true;
}

void BlockAttribute::OnBlockCut(CutInfo fileInfo, CutInfo blockInfo) {
  for (auto& attribute : mediaAttributes_) attribute->BlockCut(fileInfo, blockInfo);
}

void BlockAttribute::OnBlockStretch(StretchedInfoVec fileInfos, StretchedInfoVec blockInfos) {
  for (auto& attribute : mediaAttributes_) attribute->BlockStretch(fileInfos, blockInfos);
}

void BlockAttribute::OnBlockDurationChanged(TimeKey fileDuration, TimeKey sourceBlockDuration) {
  for (auto& attribute : mediaAttributes_) attribute->SetDurations(fileDuration, sourceBlockDuration);
}
