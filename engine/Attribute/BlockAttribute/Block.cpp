/*
 * Builds the default attributes and effects of a media file and answers questions about the edited
 * result: its sizes, its thumbnail and whether its AI frame is stored. The constructors either
 * adopt a given attribute or create one from the resource, and the other methods reach the video
 * and audio parts through FindMediaAttribute by name. The size methods build on each other, from
 * CroppedSize to the crop frame and the enhanced output. Effects are judged by their state at time
 * 0, which stands for the whole block.
 */
#include "Attribute/BlockAttribute/Block.h"

#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "Attribute/AttributeEffectType.h"
#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/BlockAttribute/BlockInvariant.h"
#include "Attribute/BlockAttribute/FitSizeWithin4096.h"
#include "Attribute/Effect.h"
#include "Attribute/VideoAttribute.h"
#include "Base/ValueJson.h"
#include "Audio/AudioBasics/AudioMultitrackPropertyEffectRes.h"
#include "Audio/Denoiser/AudioDenoiseEffectResource.h"
#include "Decoder/AudioStream.h"
#include "Decoder/HostImage.h"
#include "Decoder/Resource.h"
#include "Decoder/VideoFrame.h"
#include "Decoder/VideoStream.h"
#include "OpenGL/FrameBufferObject.h"
#include "OpenGL/GLController/SimpleCropper.h"
#include "OpenGL/GLController/SimpleCropperResource.h"
#include "OpenGL/GLDevice/GLDevice.h"
#include "OpenGL/GLDevice/GLEnvironment.h"
#include "OpenGL/GLPainter/GLPainter.h"
#include "OpenGL/Texture2D.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/ColorEditorResource.h"
#include "VideoBlockBaseEffect/effects/ColorEditor/IColorEditor.h"
#include "VideoBlockBaseEffect/effects/VideoSettings/VideoSettingsResource.h"
#include "common/ImageAI/ProcessingLog.h"
#include "common/ImageAI/StoragedAIImage.h"
#include "common/ImageAIEffects/FrameInterpolation/IVideoFrameInterpolation.h"
#include "common/ImageAIEffects/FrameInterpolation/VideoFrameInterpolationResource.h"
#include "common/ImageAIEffects/InverseTM/InverseTMResource.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/SuperResolution/VideoEnhancerSREffectResource.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "plugin_base/EffectSetting.h"

namespace {

// Lookup keys, which must equal the names the attributes give themselves; AudioAttribute sets
// "AudioAttribute" in its Init.
const char kVideoAttributeName[] = "VideoAttribute";
const char kAudioAttributeName[] = "AudioAttribute";

std::shared_ptr<Effect> MakeEffect(std::shared_ptr<EffectResource> resource,
                                   const std::shared_ptr<IBlockDuration>& duration) {
  return resource->CreateEffect(duration);
}

// Null without a video stream. The stream is asked for first: a file without video builds no
// effects only to drop them.
std::shared_ptr<VideoAttribute> CreateDefaultVideoAttribute(const std::shared_ptr<Resource>& resource,
                                                            const std::shared_ptr<IBlockDuration>& duration) {
  std::shared_ptr<VideoStream> stream = resource->GetVideoStream();
  if (!stream) return nullptr;
  EffectList base;
  base.push_back(MakeEffect(std::make_shared<VideoSettingsResource>(), duration));
  base.push_back(MakeEffect(std::make_shared<SimpleCropperResource>(), duration));
  EffectList added;
  added.push_back(MakeEffect(std::make_shared<VideoEnhancerSREffectResource>(), duration));
  added.push_back(MakeEffect(std::make_shared<ColorEditorResource>(), duration));
  // A new block starts with the colour editor's base adjustments off.
  auto colorEditor = std::dynamic_pointer_cast<IColorEditor>(added.back());
  // added.back() is the colour editor only as long as nothing is appended between its push_back
  // and the cast. The test covers both a failed cast and a missing setting.
  if (!colorEditor || !colorEditor->GetColorBaseEnabled()) {
    throw BVException("the colour editor effect has no \"color_base_enabled\" setting", "CreateDefaultVideoAttribute",
                      __FILE__, __LINE__);
  }
  colorEditor->GetColorBaseEnabled()->SetValue(TimeKey(0.0), false);
  added.push_back(MakeEffect(std::make_shared<VideoFrameInterpolationResource>(), duration));
  added.push_back(MakeEffect(std::make_shared<InverseTMResource>(), duration));
  EffectMap effects;
  effects[kAttributeEffectBase] = std::move(base);
  effects[kAttributeEffectAdded] = std::move(added);
  return std::make_shared<VideoAttribute>(resource, stream, std::move(effects));
}

// Null without an audio stream.
std::shared_ptr<AudioAttribute> CreateDefaultAudioAttribute(const std::shared_ptr<Resource>& resource,
                                                            const std::shared_ptr<IBlockDuration>& duration) {
  std::shared_ptr<AudioStream> stream = resource->GetAudioStream();
  if (!stream) return nullptr;
  EffectList base;
  base.push_back(MakeEffect(std::make_shared<AudioDenoiseEffectResource>(), duration));
  base.push_back(MakeEffect(std::make_shared<AudioMultitrackPropertyEffectRes>(), duration));
  EffectMap effects;
  effects[kAttributeEffectBase] = std::move(base);
  return std::make_shared<AudioAttribute>(resource, stream, std::move(effects));
}

// Null for a resource without a video stream, even when it has audio.
std::shared_ptr<BlockAttribute> CreateDefaultBlockAttribute(const std::shared_ptr<Resource>& resource,
                                                            std::shared_ptr<EventManagerSender> eventManager) {
  if (!resource) return nullptr;
  // One duration object is passed to the video effects, the audio effects and the block attribute,
  // so all of them are created against the same block length.
  std::shared_ptr<IBlockDuration> duration = BlockDuration::Create(resource->GetDefaultDuration(), true, nullptr);
  std::shared_ptr<VideoAttribute> video = CreateDefaultVideoAttribute(resource, duration);
  if (!video) return nullptr;
  std::vector<std::shared_ptr<MediaAttribute>> attributes{video};
  if (auto audio = CreateDefaultAudioAttribute(resource, duration)) attributes.push_back(audio);
  return BlockAttribute::Create(std::move(eventManager), duration, std::move(attributes));
}

// The compact JSON of the effect's values; empty when it cannot be written.
std::string SummaryText(Effect& effect) {
  // The document supplies the allocator of the serialized value, so it has to live until the text
  // is made.
  rapidjson::Document doc;
  return CompactJsonText(effect.SerializeValue(doc));
}

bool IsEnabledAtStart(const std::shared_ptr<Effect>& effect) { return effect && effect->IsEnabled(TimeKey(0.0)); }

}  // namespace

Block::Block(std::shared_ptr<Resource> resource, std::shared_ptr<IBlockAttribute> attribute)
    : resource(std::move(resource)) {
  // Null for a null attribute and also for one that is not a BlockAttribute; both end in the
  // failure below.
  auto given = std::dynamic_pointer_cast<BlockAttribute>(attribute);
  std::shared_ptr<Resource> attributeResource;
  if (given) {
    auto video = given->GetAttribute(kVideoAttributeName);
    auto audio = given->GetAttribute(kAudioAttributeName);
    // The video attribute decides which file the attribute belongs to; the audio one is asked only
    // when there is no video.
    if (video) {
      attributeResource = video->GetResource();
    } else if (audio) {
      attributeResource = audio->GetResource();
    }
  }
  // Compares the objects, not their UUIDs: a second Resource object for the same file counts as
  // another file. An attribute without any resource is adopted as it stands.
  if (attributeResource && attributeResource != this->resource) {
    // Made for another file: this file's own attribute takes over its values; no undo step.
    blockAttribute = CreateDefaultBlockAttribute(this->resource, nullptr);
    if (blockAttribute) blockAttribute->DoValueCopy(given);
  } else {
    blockAttribute = given;
  }
  if (!blockAttribute) ZENTIQ_BLOCK_FAIL("Invalid input blockattr.");
}

// The blockAttribute initialiser reads this->resource, so the class has to declare resource before
// blockAttribute. A resource without video leaves the attribute null here, without a failure.
Block::Block(std::shared_ptr<Resource> resource)
    : resource(std::move(resource)), blockAttribute(CreateDefaultBlockAttribute(this->resource, nullptr)) {}

Block::Block(std::shared_ptr<Resource> resource, std::shared_ptr<EventManagerSender> eventManager)
    : resource(std::move(resource)), eventManager(std::move(eventManager)) {
  // The this-> is needed: the parameters of the same names have already been moved from.
  blockAttribute = CreateDefaultBlockAttribute(this->resource, this->eventManager);
}

std::shared_ptr<MediaAttribute> Block::FindMediaAttribute(const char* name) const {
  // The null result for a block without attributes passes through the casts of the two getters, so
  // their callers need just one test.
  return blockAttribute ? blockAttribute->GetAttribute(name) : nullptr;
}

std::shared_ptr<VideoAttribute> Block::GetVideoAttribute() const {
  return std::dynamic_pointer_cast<VideoAttribute>(FindMediaAttribute(kVideoAttributeName));
}

std::shared_ptr<AudioAttribute> Block::GetAudioAttribute() const {
  return std::dynamic_pointer_cast<AudioAttribute>(FindMediaAttribute(kAudioAttributeName));
}

PairF Block::CroppedSize() const {
  auto video = GetVideoAttribute();
  // The following lines use video untested, so they rely on ZENTIQ_BLOCK_FAIL leaving the
  // function.
  if (!video) ZENTIQ_BLOCK_FAIL("None Valid Video Attribute.");
  auto stream = std::dynamic_pointer_cast<VideoStream>(video->GetStream());
  if (!stream) ZENTIQ_BLOCK_FAIL("None Valid Video Stream.");
  PairF size = stream->DisplaySize();
  // Fitted before cropping, so the cropper works on the limited size and not on the stream's own
  // one. CropFrameSize prepares its source the same way, to keep both results on one scale.
  FitSizeWithin4096(size);
  if (auto cropper = video->GetEffect<SimpleCropper>(0)) size = cropper->GetCroppedSize(size);
  return size;
}

PairF Block::CropFrameSize() const {
  // Called even when crop editing replaces the result: it fails on a missing video attribute or
  // stream, which is why the stream below is used without a test.
  PairF size = CroppedSize();
  auto video = GetVideoAttribute();
  auto cropper = video ? video->GetEffect<SimpleCropper>(0) : nullptr;
  if (cropper && cropper->IsCropEditing()) {
    auto stream = std::dynamic_pointer_cast<VideoStream>(video->GetStream());
    PairF source = stream->DisplaySize();
    FitSizeWithin4096(source);
    // While the crop is being edited the frame is worked out from the uncropped source; otherwise
    // the cropped size stands.
    size = cropper->GetFrameSize(source);
  }
  return size;
}

PairF Block::EnhancedOutputSize() const {
  auto video = GetVideoAttribute();
  // Tested before CroppedSize, which would fail instead of giving a zero size.
  if (!video) return PairF(0.0, 0.0);
  PairF size = CroppedSize();
  auto superResolution = video->GetEffect<IVideoEnhancerSREffect>(0);
  if (superResolution && IsEnabledAtStart(std::dynamic_pointer_cast<Effect>(superResolution))) {
    // The effect is initialised on demand with the cropped size. Once it is, its result size is
    // returned without handing it the current crop again.
    if (!superResolution->IsInited()) {
      PairF input = size;
      superResolution->Init(input);
    }
    return superResolution->GetResultSize();
  }
  return size;
}

std::shared_ptr<HostImage> Block::EditedThumbnail(GLDevice* device, const PairF& size) const {
  ProcessingLog::Instance().SendMessage("Block Screenshot.", 0);
  GLEnvironment environment(device);
  std::shared_ptr<HostImage> thumbnail = resource ? resource->GetThumbnail() : nullptr;
  auto video = GetVideoAttribute();
  // From here on each step that fails falls back to the plain thumbnail, so the caller gets an
  // unedited picture rather than none.
  if (!video || !thumbnail || !device) return thumbnail;

  // The thumbnail's own format is uploaded: an RGB picture read as RGBA would run past its
  // pixels.
  HostImageInfo info;
  info.format = 2;
  void* pixels = thumbnail->Request(&info, nullptr, nullptr);
  // Request fills in the width, height and format used below, so they are valid only after it has
  // returned pixels.
  if (!pixels || info.width <= 0 || info.height <= 0) return thumbnail;
  const PairF pictureSize(static_cast<double>(info.width), static_cast<double>(info.height));
  std::shared_ptr<VideoFrame> picture = environment.GetTempFrame(pictureSize);
  if (!picture || !picture->Texture() ||
      !picture->Texture()->Create(pixels, info.width, info.height, 1, info.format)) {
    return thumbnail;
  }

  GLPainter* painter = device->Painter();
  if (!painter) return thumbnail;
  FrameBufferObject* fbo = painter->FBO();
  // Host pictures keep the top row first, textures the bottom row: turn it the right way up.
  std::shared_ptr<VideoFrame> upright = environment.GetTempFrame(picture->Size());
  if (!upright || !fbo->Bind(upright)) return thumbnail;
  // The arguments are flip x, flip y and rotation: only a vertical flip here. The user's own flips
  // and rotation follow in a second pass, so the two do not mix.
  bool drawn = painter->RenderTransform(picture->Texture(), false, true, 0);
  // Unbound before the result is tested, so a failed draw does not leave the frame bound.
  fbo->Unbind(true);
  if (!drawn) return thumbnail;

  int rotation = 0;
  bool flipX = false;
  bool flipY = false;
  auto cropper = video->GetEffect<SimpleCropper>(0);
  // Of all effects only the cropper's rotation and flips reach the thumbnail; its crop area and
  // the other effects are not drawn.
  if (cropper && cropper->IsEnabled(TimeKey(0.0))) {
    rotation = cropper->GetRotation();
    cropper->GetFlip(flipX, flipY);
  }
  PairF outputSize = upright->Size();
  // Quarter turns swap the sides: at 90 a 1920x1080 picture needs a 1080x1920 frame, while 180 %
  // 180 is 0 and keeps the size. -90 swaps too, as its remainder by 180 is -90.
  if (rotation % 90 == 0 && rotation % 180 != 0) outputSize = PairF(outputSize.y, outputSize.x);

  std::shared_ptr<VideoFrame> edited = environment.GetTempFrame(outputSize);
  if (!edited || !fbo->Bind(edited)) return thumbnail;
  drawn = painter->RenderTransform(upright->Texture(), flipX, flipY, rotation);
  fbo->Unbind(true);
  if (!drawn) return thumbnail;
  return edited->ToHostImage(device, size);
}

bool Block::HasCache(const TimeKey& time) const {
  auto video = GetVideoAttribute();
  if (!video || !resource) return false;
  // The key grows in effect order: resource UUID, then the values of the base effects whether
  // enabled or not, then those of the enabled added effects. Reordering these parts would change
  // the hash and miss stored frames.
  std::string key = resource->UUIDRef();
  for (const auto& effect : video->GetEffectsByType(kAttributeEffectBase)) {
    if (effect) key += SummaryText(*effect);
  }
  // Only the effects up to the last AI effect decide its result; frame interpolation makes new
  // frames rather than changing them and never takes part.
  std::shared_ptr<VideoAIEffect> lastAIEffect;
  std::string aiKey;
  for (const auto& effect : video->GetEffectsByType(kAttributeEffectAdded)) {
    if (!IsEnabledAtStart(effect) || std::dynamic_pointer_cast<IVideoFrameInterpolation>(effect)) continue;
    key += SummaryText(*effect);
    if (auto ai = std::dynamic_pointer_cast<VideoAIEffect>(effect)) {
      lastAIEffect = ai;
      // A snapshot up to and including this effect. With added effects A, B (AI) and C, aiKey
      // covers A and B, so editing C keeps the stored frame valid.
      aiKey = key;
    }
  }
  // Without an enabled AI effect there is no stored frame to wait for, so the answer is true.
  if (!lastAIEffect) return true;
  // The model key, the hash and the time together select the frame; a null frame means it is not
  // stored.
  return StoragedAIImage::Instance().GetFrame(resource, lastAIEffect->GetModelKey(), MD5HexOfString(aiKey), time) !=
         nullptr;
}
