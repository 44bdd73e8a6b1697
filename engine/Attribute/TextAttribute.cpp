#include "Attribute/TextAttribute.h"

#include "Decoder/Resource.h"
#include "Decoder/TextEffectResource.h"
#include "Decoder/TextStream.h"

TextAttribute::TextAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectMap effects,
                             BlockAttribute* owner)
    : VideoAttribute(std::move(resource), std::move(stream), std::move(effects), owner) {
  Init();
}

TextAttribute::TextAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectList effects,
                             BlockAttribute* owner)
    : VideoAttribute(std::move(resource), std::move(stream), std::move(effects), owner) {
  Init();
}

TextAttribute::~TextAttribute() = default;

void TextAttribute::Init() {
  SetNames("TextAttribute", "TextAttribute", "TextAttribute");
  if (!resource) return;
  for (auto& candidate : resource->GetStreams()) {
    if (std::dynamic_pointer_cast<TextStream>(candidate)) streams.push_back(candidate);
  }
}

std::shared_ptr<MediaAttribute> TextAttribute::Clone(BlockAttribute* owner) {
  auto clone = std::make_shared<TextAttribute>(resource, stream, EffectList{}, owner);
  clone->Copy(SharedFromThis());
  return clone;
}

bool TextAttribute::CanAddEffect(std::shared_ptr<EffectResource> effectResource) {
  if (VideoAttribute::CanAddEffect(effectResource)) return true;
  if (!std::dynamic_pointer_cast<TextEffectResource>(effectResource)) return false;
  return FindEffect(effectResource->UUIDRef(), 0) == nullptr;
}

bool TextAttribute::Copy(std::shared_ptr<MediaAttribute> other) {
  if (!std::dynamic_pointer_cast<TextAttribute>(other)) return false;
  return VideoAttribute::Copy(std::move(other));
}

bool TextAttribute::ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration) {
  if (!std::dynamic_pointer_cast<TextAttribute>(other)) return false;
  return VideoAttribute::ValueCopy(std::move(other), std::move(sourceDuration));
}
