#pragma once
// SubtitleEffect: the text effect that shows a media resource's subtitles in the style of the
// text plug-in's subtitle item. The effect itself is not part of the engine yet: constructing it
// throws BVException naming it, so a block's default subtitle attribute fails loudly instead of
// running without it.
//
// The subtitle style resource is process-wide: the text plug-in stores it when it creates its
// built-in subtitle item, before blocks are built; readers take a copy.

#include <memory>

#include "Attribute/VideoEffect.h"
#include "Base/TimeKey.h"

class Resource;
class TextResource;

// A copy of the subtitle style resource; empty until the text plug-in has stored one.
std::shared_ptr<TextResource> GetSubtitleTextResource();
void SetSubtitleTextResource(std::shared_ptr<TextResource> resource);

class SubtitleEffect : public VideoEffect {
 public:
  // media: the source of the subtitle text; style may be empty. Throws BVException: the effect
  // is not available yet.
  SubtitleEffect(std::shared_ptr<Resource> media, std::shared_ptr<TextResource> style, void* context,
                 TimeKey duration);
  ~SubtitleEffect() override;

  std::shared_ptr<Effect> Clone(MediaAttribute* parent) override;
};
