#include "Attribute/VideoAttribute.h"

#include "Decoder/EffectResource.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoStream.h"

VideoAttribute::VideoAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectMap effects,
                               BlockAttribute* owner)
    : MediaAttribute(std::move(resource), std::move(stream), std::move(effects), owner) {
  Init();
}

VideoAttribute::VideoAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream,
                               EffectList effects, BlockAttribute* owner)
    : MediaAttribute(std::move(resource), std::move(stream), std::move(effects), owner) {
  Init();
}

VideoAttribute::~VideoAttribute() = default;

void VideoAttribute::Init() {
  SetNames("VideoAttribute", "VideoAttribute", "VideoAttribute");
  if (!resource) return;
  for (auto& candidate : resource->GetStreams()) {
    auto video = std::dynamic_pointer_cast<VideoStream>(candidate);
    if (video && !video->IsCoverArt()) streams.push_back(candidate);
  }
}

std::shared_ptr<MediaAttribute> VideoAttribute::Clone(BlockAttribute* owner) {
  auto clone = std::make_shared<VideoAttribute>(resource, stream, EffectList{}, owner);
  clone->Copy(SharedFromThis());
  return clone;
}

bool VideoAttribute::CanAddEffect(std::shared_ptr<EffectResource> effectResource) {
  if (!std::dynamic_pointer_cast<VideoEffectResource>(effectResource)) return false;
  return FindEffect(effectResource->UUIDRef(), 0) == nullptr;
}

bool VideoAttribute::Copy(std::shared_ptr<MediaAttribute> other) {
  if (!std::dynamic_pointer_cast<VideoAttribute>(other)) return false;
  return MediaAttribute::Copy(std::move(other));
}

bool VideoAttribute::ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration) {
  if (!std::dynamic_pointer_cast<VideoAttribute>(other)) return false;
  return MediaAttribute::ValueCopy(std::move(other), std::move(sourceDuration));
}
