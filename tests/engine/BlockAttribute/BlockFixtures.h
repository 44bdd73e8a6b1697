#pragma once
// Small media and effects for the block tests: a media resource with chosen video and audio
// streams and an optional thumbnail, and test effects standing for the simple crop, the
// super-resolution, an AI effect and frame interpolation, each with an enable switch.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/VideoAttribute.h"
#include "Attribute/VideoEffect.h"
#include "Decoder/AudioStream.h"
#include "Decoder/EffectResource.h"
#include "Decoder/HostImage.h"
#include "Decoder/InvalidResource.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolation.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "plugin_base/EffectSetting.h"

namespace blockfixture {

class SizedVideoStream : public VideoStream {
 public:
  SizedVideoStream(int width, int height, int rotation) {
    width_ = width;
    height_ = height;
    rotation_ = rotation;
  }
  bool IsAVStream() const override { return true; }
};

class PlainAudioStream : public AudioStream {
 public:
  PlainAudioStream() { index_ = 1; }
  bool IsAVStream() const override { return true; }
};

// A media file: streams as given (either may be null).
class MediaResource : public InvalidResource {
 public:
  MediaResource(std::shared_ptr<VideoStream> video, std::shared_ptr<AudioStream> audio, const std::string& uuid)
      : video_(std::move(video)), audio_(std::move(audio)) {
    SetUUID(uuid);
    SetDuration(TimeKey(4000.0));
  }
  std::vector<std::shared_ptr<Stream>> GetStreams() const override {
    std::vector<std::shared_ptr<Stream>> streams;
    if (video_) streams.push_back(video_);
    if (audio_) streams.push_back(audio_);
    return streams;
  }
  std::shared_ptr<VideoStream> GetVideoStream() const override { return video_; }
  std::shared_ptr<AudioStream> GetAudioStream() const override { return audio_; }
  TimeKey GetDefaultDuration() override { return TimeKey(4000.0); }

 private:
  std::shared_ptr<VideoStream> video_;
  std::shared_ptr<AudioStream> audio_;
};

inline std::shared_ptr<MediaResource> VideoFile(int width = 1920, int height = 1080, int rotation = 0,
                                                bool withAudio = true, const std::string& uuid = "FILE-A") {
  return std::make_shared<MediaResource>(std::make_shared<SizedVideoStream>(width, height, rotation),
                                         withAudio ? std::make_shared<PlainAudioStream>() : nullptr, uuid);
}

// The resource of the test effects; it makes none itself.
class TestEffectResource : public VideoEffectResource {
 public:
  explicit TestEffectResource(const std::string& uuid) { SetUUID(uuid); }
  bool Init(const std::string&) override { return false; }
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override { return image; }
  void CancelCreateThumbnail(std::shared_ptr<HostImage>&) override {}
  std::shared_ptr<Effect> CreateEffect(const std::shared_ptr<IBlockDuration>&) override { return nullptr; }
};

// Gives the effect an enable switch and an int value that shows up in its JSON.
template <typename E>
std::shared_ptr<E> WithSettings(std::shared_ptr<E> effect, bool enabled) {
  auto value = std::make_shared<EffectSetting<int>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(4000.0), 1, nullptr, nullptr,
                                                    nullptr, effect.get());
  value->SetBaseInfo("value", "", "");
  effect->AddSetting(value);
  auto enable = std::make_shared<EffectSetting<bool>>(REFERENCE_SOURCE_BLOCK_TIME, TimeKey(4000.0), enabled, nullptr,
                                                      nullptr, nullptr, effect.get());
  enable->SetBaseInfo("enabled", "", "");
  enable->SetEffectEnableSetting(true);
  effect->AddSetting(enable);
  return effect;
}

template <typename E, typename... Args>
std::shared_ptr<E> MakeEffect(const std::string& uuid, bool enabled, Args&&... args) {
  return WithSettings(std::make_shared<E>(std::make_shared<TestEffectResource>(uuid), std::forward<Args>(args)...),
                      enabled);
}

class PlainEffect : public VideoEffect {
 public:
  explicit PlainEffect(std::shared_ptr<EffectResource> resource) : VideoEffect(std::move(resource), static_cast<MediaAttribute*>(nullptr)) {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
};

// Crops to a share of the source size, turning as the real crop does.
class TestCropper : public SimpleCropper {
 public:
  TestCropper(std::shared_ptr<EffectResource> resource, double share, int rotation, bool flipX, bool flipY)
      : SimpleCropper(std::move(resource), nullptr), share(share), rotation(rotation), flipX(flipX), flipY(flipY) {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
  PairF GetCroppedSize(const PairF& source) override {
    PairF size = source * ValueKey(share);
    return rotation % 180 != 0 ? PairF(size.y, size.x) : size;
  }
  void GetFlip(bool& horizontal, bool& vertical) override {
    horizontal = flipX;
    vertical = flipY;
  }
  int GetRotation() override { return rotation; }
  // The switch that WithSettings adds, not the crop's own.
  std::shared_ptr<EffectSetting<bool>> GetEnableSetting() override {
    return std::dynamic_pointer_cast<EffectSetting<bool>>(FindSetting("enabled"));
  }

  double share;
  int rotation;
  bool flipX;
  bool flipY;
};

// Doubles its input size; counts its initialisations.
class TestSuperResolution : public VideoEffect, public IVideoEnhancerSREffect {
 public:
  explicit TestSuperResolution(std::shared_ptr<EffectResource> resource) : VideoEffect(std::move(resource), static_cast<MediaAttribute*>(nullptr)) {}
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
  PairF GetResultSize() override { return output; }
  bool Init(PairF& inputSize) override {
    inputs.push_back(inputSize);
    output = inputSize * ValueKey(2.0);
    return true;
  }
  bool IsInited() override { return !inputs.empty(); }
  bool SetSRParams(const std::string&, const SRSScale&, bool, bool) override { return true; }
  void GetSRParams(std::string&, SRSScale&, bool&, bool&) override {}
  void SetBlendParams(const ValueKey&, const ValueKey&) override {}
  void GetBlendParams(ValueKey&, ValueKey&) override {}
  PairF GetSourceSize() override { return inputs.empty() ? PairF() : inputs.back(); }
  std::shared_ptr<SuperResolutionVEAI> GetWorker() override { return nullptr; }

  std::vector<PairF> inputs;
  PairF output;
};

class TestAIEffect : public VideoAIEffect {
 public:
  explicit TestAIEffect(std::shared_ptr<EffectResource> resource)
      : VideoAIEffect(std::move(resource), static_cast<MediaAttribute*>(nullptr)) {}
  const std::string& CategoryName() override {
    static const std::string name = "test";
    return name;
  }
  std::vector<Operation> CurrentOperations(int, const ImageAIMemory*, const PairF&) override { return {}; }
  bool SetModels(std::vector<Operation>) override { return true; }
  void ClearModels() override {}
  bool HasModels() override { return true; }
  std::string GetModelKey() override { return "test-model"; }
  std::shared_ptr<Effect> Clone(MediaAttribute*) override { return nullptr; }
};

// Frame interpolation is an AI effect too, but never part of the cache key.
class TestInterpolation : public VideoFrameInterpolation {
 public:
  using VideoFrameInterpolation::VideoFrameInterpolation;
  // Enabled through the fixture's "enabled" setting, like the other test effects.
  bool IsEnabled(const TimeKey& time) override { return VideoEffect::IsEnabled(time); }
};

// A block attribute over resource: a video attribute with the two lists and, when given, an
// audio attribute with one.
inline std::shared_ptr<BlockAttribute> MakeAttribute(const std::shared_ptr<MediaResource>& resource,
                                                     EffectList videoBase, EffectList videoAdded,
                                                     EffectList audioBase = {}, bool withAudio = true) {
  EffectMap videoEffects;
  videoEffects[kAttributeEffectBase] = std::move(videoBase);
  videoEffects[kAttributeEffectAdded] = std::move(videoAdded);
  std::vector<std::shared_ptr<MediaAttribute>> attributes{
      std::make_shared<VideoAttribute>(resource, resource->GetVideoStream(), std::move(videoEffects))};
  if (withAudio) {
    EffectMap audioEffects;
    audioEffects[kAttributeEffectBase] = std::move(audioBase);
    attributes.push_back(std::make_shared<AudioAttribute>(resource, resource->GetAudioStream(), std::move(audioEffects)));
  }
  return BlockAttribute::Create(nullptr, TimeKey(4000.0), true, std::move(attributes));
}

// A ready host picture of width x height pixels (top row first) in format 0 (RGB) or 2 (RGBA).
inline std::shared_ptr<HostImage> MakePicture(const std::vector<uint8_t>& pixels, int width, int height, int format) {
  auto image = HostImage::Create(nullptr, "thumbnail");
  void* data = std::malloc(pixels.size());
  std::memcpy(data, pixels.data(), pixels.size());
  HostImageInfo info;
  info.format = format;
  info.width = width;
  info.height = height;
  info.stride = width * (format == 0 ? 3 : 4);
  image->SetData(data, info);
  return image;
}

}  // namespace blockfixture
