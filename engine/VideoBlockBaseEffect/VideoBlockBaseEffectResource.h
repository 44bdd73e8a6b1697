#pragma once
// The base of the resources of the video-block effects. Such a resource describes an effect type
// only: it holds no file, writes nothing of its own and reads nothing back, and its one job is
// CreateEffect, which stays for each effect to give.

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "Decoder/EffectResource.h"

class VideoBlockBaseEffectResource : public VideoEffectResource {
 public:
  VideoBlockBaseEffectResource();
  ~VideoBlockBaseEffectResource() override;

  // A null JSON value.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Ignores value.
  void Unserialize(const rapidjson::Value& value) override;
  // An effect resource is no media file: false.
  bool Init(const std::string& path) override;
  // Effect types carry no picture of their own; the given image is returned as it is.
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;
};
