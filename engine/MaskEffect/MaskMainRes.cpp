/*
 * Describes the main mask effect as a fixed resource and creates it for a block, with the block's
 * play duration and its choice of time reference.
 */
#include "MaskEffect/MaskMainRes.h"

#include <rapidjson/document.h>

#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "MaskEffect/MaskMainEffect.h"

MaskMainRes::MaskMainRes() {
  SetLoaded(false);
  SetType(ResourceType::EFFECT);
  SetUUID("Mask");
  SetTitle("Mask");
  SetDuration(TimeKey(0.0));
}

MaskMainRes::~MaskMainRes() = default;

bool MaskMainRes::Init(const std::string&) { return false; }

std::shared_ptr<HostImage> MaskMainRes::CreateThumbnail(std::shared_ptr<HostImage>& image) { return image; }

void MaskMainRes::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}

rapidjson::Value MaskMainRes::Serialize(rapidjson::Document&) { return rapidjson::Value(); }

void MaskMainRes::Unserialize(const rapidjson::Value&) {}

// Without a block the duration is 0 and the effect uses block time. No parent is passed.
std::shared_ptr<Effect> MaskMainRes::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  const bool curve = blockDuration && blockDuration->HasCurveSpeed();
  const TimeKey duration = blockDuration ? blockDuration->GetPlayDuration() : TimeKey(0.0);
  // shared_from_this works only when a shared_ptr already owns the resource, so it cannot live on
  // the stack.
  auto self = std::static_pointer_cast<EffectResource>(shared_from_this());
  return std::make_shared<MaskMainEffect>(self, nullptr, duration, curve);
}
