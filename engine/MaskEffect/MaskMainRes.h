#pragma once
// The resource of the main mask effect (effect type "Mask"), which a block's default effects
// create; it is not read from the mask folder and stores nothing of its own.

#include <memory>
#include <string>

#include "Decoder/EffectResource.h"

class MaskMainRes : public VideoEffectResource {
 public:
  MaskMainRes();
  ~MaskMainRes() override;

  // An effect resource is no media file: false.
  bool Init(const std::string& path) override;
  // Effect types carry no picture of their own; the given image is returned as it is.
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override;
  void CancelCreateThumbnail(std::shared_ptr<HostImage>& image) override;
  // Null: nothing of the resource is stored; reading leaves it as it is.
  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  void Unserialize(const rapidjson::Value& value) override;
  // A new MaskMainEffect; its settings in file time when the block has a speed curve.
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>& blockDuration) override;
};
