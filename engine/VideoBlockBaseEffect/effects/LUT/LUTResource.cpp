/*
 * Gives a LUT its identity and turns it into working objects: effects, blocks and thumbnails. The
 * constructor settles the identity from the kind, and CreateEffect then builds a VideoLUT bound to
 * this resource. CreateBlockAttribute goes further: it picks a length, calls CreateEffect, writes
 * this resource into the effect's LUT setting and wraps the result in a block.
 */
#include "VideoBlockBaseEffect/effects/LUT/LUTResource.h"

#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/EffectAttribute.h"
#include "Base/HostServices.h"
#include "Decoder/HostImage.h"
#include "VideoBlockBaseEffect/VideoBlockBaseEffect.h"
#include "VideoBlockBaseEffect/effects/LUT/LUTSetting.h"
#include "VideoBlockBaseEffect/effects/LUT/VideoLUT.h"

LUTResource::LUTResource(int32_t type, const std::string& uuid, const std::string& title,
                         const std::string& relativePath, const std::string& icon)
    : icon_(icon) {
  SetType(static_cast<ResourceType::Type>(type));
  SetTitle(title);
  SetRelativePath(relativePath);
  // The EFFECT kind replaces the uuid and title passed in, so generic resources share one
  // identity; relativePath and icon are kept for either kind.
  if (type == ResourceType::EFFECT) {
    SetLoaded(false);
    SetUUID("VideoLUT");
    SetTitle("VideoLUT");
  } else {
    SetUUID(uuid);
    SetTitle(title);
  }
  SetDuration(TimeKey(0.0));
  SetPath("");
}

LUTResource::~LUTResource() = default;

std::shared_ptr<Effect> LUTResource::CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) {
  return CreateBlockEffect<VideoLUT, LUTResource>(*this, blockDuration);
}

std::shared_ptr<BlockAttribute> LUTResource::CreateBlockAttribute(std::shared_ptr<EventManager> owner) {
  TimeKey duration(5000.0);
  DefaultDurationRequest request;
  // The service answers in seconds; block times are milliseconds.
  if (InvokeHostService("GetResourceDefaultDuration", &request) >= 0) duration = TimeKey(request.lutDuration * 1000.0);
  std::shared_ptr<IBlockDuration> blockDuration = BlockDuration::Create(duration, false, nullptr);
  std::shared_ptr<Effect> effect = CreateEffect(blockDuration);
  auto lut = std::dynamic_pointer_cast<VideoLUT>(effect);
  // The cast is needed because CreateEffect returns the base type. A single key at 0 covers the
  // whole block, since a choice holds until the next key. shared_from_this requires that a
  // shared_ptr already owns this resource.
  lut->GetLUTSetting()->SetValue(TimeKey(0.0), LUTInfo(shared_from_this()));
  auto attribute = std::make_shared<EffectAttribute>(shared_from_this(), EffectList{effect});
  return BlockAttribute::Create(std::move(owner), blockDuration, {attribute});
}

std::shared_ptr<HostImage> LUTResource::CreateThumbnail(std::shared_ptr<HostImage>& image) {
  // The pointer is a reference, so a newly created image also lands in the caller's variable.
  if (!image) image = HostImage::Create(this, icon_);
  image->Reset(true);
  return image;
}

std::shared_ptr<LUTResource> CreateGenericLUTResource() { return std::make_shared<LUTResource>(); }
