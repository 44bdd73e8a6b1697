#pragma once
// AudioAttribute: the media attribute of a block's audio. It may select the resource's audio
// streams, accepts audio effect resources not used yet, copies only from audio attributes, and
// keeps the pitch option for speed changes ("audio_pitch" in its JSON), whose default comes
// from the configuration key "AudioSpeedChangePitch" when the attribute has a resource.

#include "Attribute/MediaAttribute.h"

class AudioAttribute : public MediaAttribute {
 public:
  AudioAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectMap effects,
                 BlockAttribute* owner = nullptr);
  AudioAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectList effects,
                 BlockAttribute* owner = nullptr);
  ~AudioAttribute() override;

  // The base object with "audio_pitch".
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // A missing or non-boolean "audio_pitch" is logged and the value kept.
  void Unserialize(const rapidjson::Value& value) override;
  std::shared_ptr<MediaAttribute> Clone(BlockAttribute* owner) override;
  bool CanAddEffect(std::shared_ptr<EffectResource> effectResource) override;
  // Both take the pitch option first, then the base operation.
  bool Copy(std::shared_ptr<MediaAttribute> other) override;
  bool ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration) override;

  bool GetAudioPitch() const { return audioPitch; }
  void SetAudioPitch(bool value) { audioPitch = value; }

 private:
  void Init(const char* serviceFailText);

  bool audioPitch = true;
};
