/*
 * Gives the resource interface neutral answers, so that a derived effect resource is left with
 * creating its effect.
 */
#include "VideoBlockBaseEffect/VideoBlockBaseEffectResource.h"

VideoBlockBaseEffectResource::VideoBlockBaseEffectResource() = default;

VideoBlockBaseEffectResource::~VideoBlockBaseEffectResource() = default;

rapidjson::Value VideoBlockBaseEffectResource::Serialize(rapidjson::Document&) { return rapidjson::Value(); }

void VideoBlockBaseEffectResource::Unserialize(const rapidjson::Value&) {}

bool VideoBlockBaseEffectResource::Init(const std::string&) { return false; }

// The result shares the caller's image object; no copy is made, so later changes to it show
// through both pointers.
std::shared_ptr<HostImage> VideoBlockBaseEffectResource::CreateThumbnail(std::shared_ptr<HostImage>& image) {
  return image;
}

void VideoBlockBaseEffectResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}
