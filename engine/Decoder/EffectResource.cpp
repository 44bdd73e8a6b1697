/*
 * Answers the media side of the resource interface with false or null, so an effect type has only
 * CreateEffect left to implement. Nothing here reads or changes state.
 */
#include "Decoder/EffectResource.h"

#include "Attribute/BlockAttribute/IBlockDuration.h"
#include "Attribute/BlockAttribute/IBlockAttribute.h"
#include "Attribute/Effect.h"
#include "Decoder/IDecoder.h"

EffectResource::EffectResource() = default;
EffectResource::~EffectResource() = default;

bool EffectResource::Probe(const std::string&, TimeKey) { return false; }
// False even when a resource is compared with itself, so equality of effects cannot be tested
// through this call.
bool EffectResource::IsSameMedia(const std::shared_ptr<Resource>&) const { return false; }
bool EffectResource::HasVideo() const { return false; }
bool EffectResource::HasAudio() const { return false; }
bool EffectResource::HasText() const { return false; }
// False here too: unless a subclass overrides it, this query does not tell an effect resource from
// others.
bool EffectResource::HasEffect() const { return false; }
std::shared_ptr<VideoStream> EffectResource::GetVideoStream() const { return nullptr; }
std::shared_ptr<AudioStream> EffectResource::GetAudioStream() const { return nullptr; }

std::shared_ptr<IBlockAttribute> EffectResource::CreateVideoBlockAttribute(const std::shared_ptr<EventManagerSender>&,
                                                                           bool) {
  return nullptr;
}
std::shared_ptr<IBlockAttribute> EffectResource::CreateAudioBlockAttribute(const std::shared_ptr<EventManagerSender>&) {
  return nullptr;
}
std::shared_ptr<IBlockAttribute> EffectResource::CreateTextBlockAttribute(const std::shared_ptr<EventManagerSender>&) {
  return nullptr;
}
// Yields no block attribute even for effects; the effect object itself comes from CreateEffect.
std::shared_ptr<IBlockAttribute> EffectResource::CreateEffectBlockAttribute(
    const std::shared_ptr<EventManagerSender>&) {
  return nullptr;
}
std::shared_ptr<FileHandle> EffectResource::CreateFileHandle(int) { return nullptr; }
std::shared_ptr<IDecoder> EffectResource::CreateDecoder() { return nullptr; }

// Adds no behaviour and stays abstract, because CreateEffect is still pure.
VideoEffectResource::VideoEffectResource() = default;
VideoEffectResource::~VideoEffectResource() = default;
