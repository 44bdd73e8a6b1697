#pragma once
// Stands in for a saved resource whose media cannot be used. It keeps a deep copy of the
// record it was made from and writes exactly that record back, whatever it read from it.
// No component of the engine creates one; the media resource recognises it by type.

#include <rapidjson/document.h>

#include "Base/Rational.h"
#include "Decoder/Resource.h"

class InvalidResource : public Resource {
 public:
  InvalidResource();
  // Keeps a deep copy of the record; call InitObj next.
  explicit InvalidResource(const rapidjson::Value& record);
  ~InvalidResource() override;

  // Reads the kept record. Throws SerializationException "uninitialized or data error" when
  // there is no record object.
  void InitObj();

  // A deep copy of the kept record; a JSON null without one.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // The Resource members, then the media members of its type. Throws SerializationException
  // "video data error", "audio data error" or "image data error" when they are missing or
  // mistyped; the Resource members are read by then.
  void Unserialize(const rapidjson::Value& value) override;

  bool Init(const std::string& path) override;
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
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;

  int Width() const { return width; }
  int Height() const { return height; }
  Rational Framerate() const { return framerate; }
  int SampleRate() const { return sampleRate; }
  int Channels() const { return channels; }
  int SampleBits() const { return sampleBits; }

 protected:
  rapidjson::Document document;  // owns the memory of json
  rapidjson::Value json;         // the record as it was given
  int width = 0;                 // VIDEO and IMAGE records
  int height = 0;
  Rational framerate{0, 1};  // VIDEO records
  int sampleRate = 0;        // AUDIO records
  int channels = 0;
  int sampleBits = 0;
};
