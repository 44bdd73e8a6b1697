#pragma once
// Block attributes for the block attribute tests: a media resource with a video and an audio
// stream whose media attributes carry one test effect each ("V" and "N"), block attributes over
// it with an event sender that records what it sends, and JSON helpers.

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

#include "Attribute/AudioAttribute.h"
#include "Attribute/BlockAttribute/AttributeEvent.h"
#include "Attribute/BlockAttribute/BlockAttribute.h"
#include "Attribute/BlockAttribute/BlockDuration.h"
#include "Attribute/VideoAttribute.h"
#include "Base/EventManager.h"
#include "Base/ValueJson.h"
#include "engine/Attribute/EffectTestKinds.h"

namespace blockattrtest {

using effecttest::AudioKind;
using effecttest::TestEffect;
using effecttest::VideoKind;

constexpr double kDefaultMs = 10000.0;

// A video file with one audio track. The block attributes it makes for saved JSON count.
class AVResource : public effecttest::TestMediaResource {
 public:
  AVResource()
      : effecttest::TestMediaResource({std::make_shared<effecttest::TestVideoStream>(0, false),
                                       std::make_shared<effecttest::TestAudioStream>(1)}) {}

  std::shared_ptr<VideoAttribute> MakeVideo() {
    return std::make_shared<VideoAttribute>(
        shared_from_this(), streams[0],
        EffectMap{{kAttributeEffectBase, {effecttest::MakeEffect(videoKind)}}, {kAttributeEffectAdded, {}}});
  }
  std::shared_ptr<AudioAttribute> MakeAudio() {
    return std::make_shared<AudioAttribute>(shared_from_this(), streams[1],
                                            EffectMap{{kAttributeEffectBase, {effecttest::MakeEffect(audioKind)}}});
  }

  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttributeWithDuration(TimeKey duration, bool curve,
                                                                         bool withoutAudio) override {
    ++made;
    std::vector<std::shared_ptr<MediaAttribute>> attributes{MakeVideo()};
    if (!withoutAudio) attributes.push_back(MakeAudio());
    return BlockAttribute::Create(nullptr, duration, curve, attributes);
  }
  std::shared_ptr<IBlockAttribute> CreateAudioBlockAttributeWithDuration(TimeKey duration, bool curve) override {
    ++made;
    return BlockAttribute::Create(nullptr, duration, curve, {MakeAudio()});
  }

  std::shared_ptr<VideoKind> videoKind = effecttest::MakeKind("V");
  std::shared_ptr<AudioKind> audioKind = effecttest::MakeKind<AudioKind>("N");
  int made = 0;
};

// A block attribute over the resource (video and, unless told otherwise, audio) whose sender
// records every event it sends.
struct AVBlock {
  explicit AVBlock(std::shared_ptr<AVResource> media, bool withAudio = true, bool withSender = true)
      : resource(std::move(media)) {
    if (withSender) {
      events = std::make_shared<EventManagerSender>();
      events->Add([](void* user, std::shared_ptr<EventParams> params) { static_cast<AVBlock*>(user)->sent.push_back(params); },
                  this, "test");
    }
    std::vector<std::shared_ptr<MediaAttribute>> attributes{resource->MakeVideo()};
    if (withAudio) attributes.push_back(resource->MakeAudio());
    attribute = BlockAttribute::Create(events, TimeKey(kDefaultMs), true, attributes);
  }
  AVBlock(const AVBlock&) = delete;
  AVBlock& operator=(const AVBlock&) = delete;

  std::shared_ptr<BlockDuration> duration() const {
    return std::dynamic_pointer_cast<BlockDuration>(attribute->GetBlockDuration());
  }
  // The strength of the first effect of a media attribute, detached or not.
  int Strength(const std::string& name) const {
    auto media = attribute->FindAttributeByName(name);
    return std::static_pointer_cast<TestEffect>(media->GetEffectsInOrder().at(0))->Strength()->GetValue(TimeKey(0.0));
  }
  void SetStrength(const std::string& name, int value) {
    auto media = attribute->FindAttributeByName(name);
    std::static_pointer_cast<TestEffect>(media->GetEffectsInOrder().at(0))->Strength()->SetValue(TimeKey(0.0), value);
  }

  std::shared_ptr<AVResource> resource;
  std::shared_ptr<EventManagerSender> events;
  std::shared_ptr<BlockAttribute> attribute;
  std::vector<std::shared_ptr<EventParams>> sent;
};

inline std::string ToText(const rapidjson::Value& value) {
  return CompactJsonText(value);
}

inline std::string Json(IBlockAttribute& attribute) {
  rapidjson::Document doc;
  rapidjson::Value value = attribute.Serialize(doc);
  return ToText(value);
}

inline std::vector<std::string> MemberNames(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) names.emplace_back(it->name.GetString());
  return names;
}

}  // namespace blockattrtest
