#pragma once
// The resource of an effect type: it makes no streams, handles or decoders, and creates the
// effect object of its type. Every effect type derives from it (video effects through
// VideoEffectResource); their constructors clear `loaded` and set type, identifier and title.

#include "Decoder/Resource.h"

class IBlockDuration;

class EffectResource : public Resource {
 public:
  EffectResource();
  ~EffectResource() override;

  bool Probe(const std::string& path, TimeKey time) override;
  bool IsSameMedia(const std::shared_ptr<Resource>& other) const override;
  bool HasVideo() const override;
  bool HasAudio() const override;
  bool HasText() const override;
  bool HasEffect() const override;
  std::shared_ptr<VideoStream> GetVideoStream() const override;
  std::shared_ptr<AudioStream> GetAudioStream() const override;
  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttribute(const std::shared_ptr<EventManagerSender>& context,
                                                             bool withoutAudio) override;
  std::shared_ptr<IBlockAttribute> CreateAudioBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) override;
  std::shared_ptr<IBlockAttribute> CreateTextBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) override;
  std::shared_ptr<IBlockAttribute> CreateEffectBlockAttribute(
      const std::shared_ptr<EventManagerSender>& context) override;
  std::shared_ptr<FileHandle> CreateFileHandle(int streamIndex) override;
  std::shared_ptr<IDecoder> CreateDecoder() override;

  // A new effect of this type, bound to this resource and, where the effect needs it, to
  // the block's durations.
  virtual std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) = 0;
};

class VideoEffectResource : public EffectResource {
 public:
  VideoEffectResource();
  ~VideoEffectResource() override;
};
