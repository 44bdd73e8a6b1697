#pragma once
// VideoAttribute: the media attribute of a block's video. It may select the resource's video
// streams other than cover art, accepts video effect resources not used yet, and copies from
// video attributes (a TextAttribute is one).

#include "Attribute/MediaAttribute.h"

class VideoAttribute : public MediaAttribute {
 public:
  VideoAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectMap effects,
                 BlockAttribute* owner = nullptr);
  VideoAttribute(std::shared_ptr<Resource> resource, std::shared_ptr<Stream> stream, EffectList effects,
                 BlockAttribute* owner = nullptr);
  ~VideoAttribute() override;

  std::shared_ptr<MediaAttribute> Clone(BlockAttribute* owner) override;
  // A video effect resource that no visible effect of this attribute uses yet.
  bool CanAddEffect(std::shared_ptr<EffectResource> effectResource) override;
  // False, with nothing changed, unless other is a VideoAttribute.
  bool Copy(std::shared_ptr<MediaAttribute> other) override;
  bool ValueCopy(std::shared_ptr<MediaAttribute> other, std::shared_ptr<IBlockDuration> sourceDuration) override;

 private:
  void Init();
};
