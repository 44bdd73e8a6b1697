#include "Attribute/MediaAttribute.h"

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/Effect.h"
#include "Base/BVException.h"
#include "Decoder/Stream.h"
#include "plugin_base/CutInfo.h"
#include "plugin_base/StretchedInfo.h"

MediaAttribute::MediaAttribute(const std::string& name) : name_(name) {}

MediaAttribute::MediaAttribute(const std::string& name, std::shared_ptr<Stream> stream)
    : name_(name), stream_(std::move(stream)) {}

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

std::shared_ptr<MediaAttribute> MediaAttribute::Clone(BlockAttribute* owner) {
  if (!effects_.empty()) {
    throw BVException("MediaAttribute::Clone: cloning effects is not built yet", "Clone", __FILE__, __LINE__);
  }
  auto clone = std::make_shared<MediaAttribute>(name_, stream_);
  clone->SetBlockAttribute(owner);
  return clone;
}

void MediaAttribute::Copy(const std::shared_ptr<MediaAttribute>& source) {
  if (!effects_.empty() || (source && !source->effects_.empty())) {
    throw BVException("MediaAttribute::Copy: copying effects is not built yet", "Copy", __FILE__, __LINE__);
  }
}

void MediaAttribute::BlockCut(const CutInfo& fileInfo, const CutInfo& blockInfo) {
  for (auto& effect : effects_) {
    for (auto& setting : effect->GetSettingList()) {
      setting->BlockCut(setting->GetTimeReference() == REFERENCE_FILE_TIME ? fileInfo : blockInfo);
    }
  }
}

void MediaAttribute::BlockStretch(const StretchedInfoVec& fileInfos, const StretchedInfoVec& blockInfos) {
  for (auto& effect : effects_) {
    for (auto& setting : effect->GetSettingList()) {
      const StretchedInfoVec& infos = setting->GetTimeReference() == REFERENCE_FILE_TIME ? fileInfos : blockInfos;
      if (!infos.infos.empty()) setting->BlockStretch(infos);
    }
  }
}

void MediaAttribute::BlockDurationChanged(const TimeKey& fileDuration, const TimeKey& sourceBlockDuration) {
  for (auto& effect : effects_) {
    for (auto& setting : effect->GetSettingList()) {
      setting->ResetDuration(setting->GetTimeReference() == REFERENCE_FILE_TIME ? fileDuration : sourceBlockDuration);
    }
  }
}
