#pragma once
// A resource that answers every query with "nothing": no streams, no blocks, no handles, the
// thumbnail it is given. Test kinds derive from it and override only what their test asks.

#include <memory>
#include <string>

#include "Decoder/Resource.h"

class StubResource : public Resource {
 public:
  bool Init(const std::string&) override { return true; }
  bool IsSameMedia(const std::shared_ptr<Resource>&) const override { return false; }
  bool HasVideo() const override { return false; }
  bool HasAudio() const override { return false; }
  bool HasText() const override { return false; }
  bool HasEffect() const override { return false; }
  std::shared_ptr<VideoStream> GetVideoStream() const override { return nullptr; }
  std::shared_ptr<AudioStream> GetAudioStream() const override { return nullptr; }
  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttribute(const std::shared_ptr<EventManagerSender>&, bool) override {
    return nullptr;
  }
  std::shared_ptr<IBlockAttribute> CreateAudioBlockAttribute(const std::shared_ptr<EventManagerSender>&) override {
    return nullptr;
  }
  std::shared_ptr<IBlockAttribute> CreateTextBlockAttribute(const std::shared_ptr<EventManagerSender>&) override {
    return nullptr;
  }
  std::shared_ptr<IBlockAttribute> CreateEffectBlockAttribute(const std::shared_ptr<EventManagerSender>&) override {
    return nullptr;
  }
  std::shared_ptr<FileHandle> CreateFileHandle(int) override { return nullptr; }
  std::shared_ptr<IDecoder> CreateDecoder() override { return nullptr; }
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override { return image; }
  void CancelCreateThumbnail(std::shared_ptr<HostImage>&) override {}
};
