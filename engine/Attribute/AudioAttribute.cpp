/*
 * Sets up, saves and copies the audio attribute of a block on top of MediaAttribute. Both
 * constructors hand their arguments to the base and then run Init, which collects the selectable
 * streams and reads the default of the pitch option. Clone builds an attribute without effects and
 * fills it through Copy. A new field therefore has to be carried by Copy, ValueCopy, Serialize and
 * Unserialize to survive cloning, value transfer and saving.
 */
#include "Attribute/AudioAttribute.h"

#include "Base/CConfigurations.h"
#include "Base/HostServices.h"
#include "Base/LogSink.h"
#include "Decoder/AudioEffectResource.h"
#include "Decoder/AudioStream.h"
#include "Decoder/Resource.h"

AudioAttribute::AudioAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectMap effects,
                               BlockAttribute* owner)
    : MediaAttribute(std::move(resource), std::move(stream), std::move(effects), owner) {
  Init("AudioAttribute::AudioAttribute service fail");
}

AudioAttribute::AudioAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream,
                               EffectList effects, BlockAttribute* owner)
    : MediaAttribute(std::move(resource), std::move(stream), std::move(effects), owner) {
  Init("AudioAttribute::AudioAttribute Service fail");
}

AudioAttribute::~AudioAttribute() = default;

void AudioAttribute::Init(const char* serviceFailText) {
  SetNames("AudioAttribute", "AudioAttribute", "AudioAttribute");
  // Without a resource the configuration is not asked either, so audioPitch keeps its initial
  // true.
  if (!resource) return;
  for (auto& candidate : resource->GetStreams()) {
    if (std::dynamic_pointer_cast<AudioStream>(candidate)) streams.push_back(candidate);
  }
  ConfigurationRequest request;
  if (InvokeHostService("GetConfiguration", &request) < 0) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", serviceFailText);
    return;
  }
  if (request.configuration == nullptr) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioAttribute::AudioAttribute config null");
    return;
  }
  audioPitch = request.configuration->GetBool("AudioSpeedChangePitch", true);
}

rapidjson::Value AudioAttribute::Serialize(rapidjson::Document& doc) {
  rapidjson::Value object = MediaAttribute::Serialize(doc);
  object.AddMember("audio_pitch", rapidjson::Value(audioPitch), doc.GetAllocator());
  return object;
}

void AudioAttribute::Unserialize(const rapidjson::Value& value) {
  MediaAttribute::Unserialize(value);
  if (!value.IsObject()) return;
  auto pitch = value.FindMember("audio_pitch");
  if (pitch != value.MemberEnd() && pitch->value.IsBool()) {
    audioPitch = pitch->value.GetBool();
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioAttribute::Unserialize audio_pitch fail");
  }
}

std::shared_ptr<MediaAttribute> AudioAttribute::Clone(BlockAttribute* owner) {
  auto clone = std::make_shared<AudioAttribute>(resource, stream, EffectList{}, owner);
  clone->Copy(SharedFromThis());
  return clone;
}

bool AudioAttribute::CanAddEffect(std::shared_ptr<EffectResource> effectResource) {
  if (!std::dynamic_pointer_cast<AudioEffectResource>(effectResource)) return false;
  // One effect per resource UUID: a second one with the same UUID is refused.
  return FindEffect(effectResource->UUIDRef(), 0) == nullptr;
}

bool AudioAttribute::Copy(std::shared_ptr<MediaAttribute> other) {
  auto audio = std::dynamic_pointer_cast<AudioAttribute>(other);
  // The pitch is assigned only after the base copy succeeds, so a refused copy leaves it as it
  // was. The typed pointer audio stays usable although other is moved away here.
  if (!audio || !MediaAttribute::Copy(std::move(other))) return false;
  audioPitch = audio->audioPitch;
  return true;
}

bool AudioAttribute::ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration) {
  auto audio = std::dynamic_pointer_cast<AudioAttribute>(other);
  if (!audio) return false;
  // Compared before the assignment below, which would make both values equal.
  const bool pitchChanged = audioPitch != audio->audioPitch;
  audioPitch = audio->audioPitch;
  // The base call stands left of the || so that it runs even when the pitch changed; the other way
  // round it would be short-circuited.
  return MediaAttribute::ValueCopy(std::move(other), std::move(sourceDuration)) || pitchChanged;
}
