#pragma once
// TextAttribute: the media attribute of a block's text: a video attribute that may also select
// the resource's text streams (after the video ones) and accepts text effect resources too. It
// copies only from text attributes.

#include "Attribute/VideoAttribute.h"

class TextAttribute : public VideoAttribute {
 public:
  TextAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectMap effects,
                BlockAttribute* owner = nullptr);
  TextAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectList effects,
                BlockAttribute* owner = nullptr);
  ~TextAttribute() override;

  std::shared_ptr<MediaAttribute> Clone(BlockAttribute* owner) override;
  bool CanAddEffect(std::shared_ptr<EffectResource> effectResource) override;
  bool Copy(std::shared_ptr<MediaAttribute> other) override;
  bool ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration) override;

 private:
  void Init();
};
