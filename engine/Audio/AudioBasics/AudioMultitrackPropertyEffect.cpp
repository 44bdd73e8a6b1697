/*
 * Stores a block's choice of audio streams as a flag plus a list, and moves that pair through
 * JSON, cloning and copying. Clone builds a fresh effect on the same resource and lets Copy fill
 * it, so a new field has to be added to Copy as well as to the two JSON methods.
 */
#include "Audio/AudioBasics/AudioMultitrackPropertyEffect.h"

#include "Base/BVException.h"
#include "Base/LogSink.h"
#include "Decoder/EffectResource.h"

AudioMultitrackPropertyEffect::AudioMultitrackPropertyEffect(std::shared_ptr<EffectResource> resource,
                                                             MediaAttribute* parentAttribute)
    : AudioEffect(std::move(resource), parentAttribute) {}

AudioMultitrackPropertyEffect::~AudioMultitrackPropertyEffect() = default;

rapidjson::Value AudioMultitrackPropertyEffect::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object(rapidjson::kObjectType);
  object.AddMember("useDefault", useDefault_, allocator);
  rapidjson::Value indexes(rapidjson::kArrayType);
  for (int32_t index : usedIndexes_) indexes.PushBack(index, allocator);
  // The key is spelled "useIndexs" here and in Unserialize; changing one side alone would lose the
  // list on loading.
  object.AddMember("useIndexs", indexes, allocator);
  return object;
}

void AudioMultitrackPropertyEffect::Unserialize(const rapidjson::Value& value) {
  const bool isObject = value.IsObject();
  // FindMember may only be called on an object. The default iterator is just a placeholder, as
  // isObject is tested before it is compared or dereferenced.
  auto useDefault = isObject ? value.FindMember("useDefault") : rapidjson::Value::ConstMemberIterator();
  if (isObject && useDefault != value.MemberEnd() && useDefault->value.IsBool()) {
    useDefault_ = useDefault->value.GetBool();
  } else {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioMultitrackPropertyEffect::Unserialize useDefault fail");
  }
  auto indexes = isObject ? value.FindMember("useIndexs") : rapidjson::Value::ConstMemberIterator();
  if (!isObject || indexes == value.MemberEnd() || !indexes->value.IsArray()) {
    LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioMultitrackPropertyEffect::Unserialize useIndexs fail");
    return;
  }
  // Room is added to the present size because loading appends: a list holding 1 that loads [2, 3]
  // ends as 1, 2, 3.
  usedIndexes_.reserve(usedIndexes_.size() + indexes->value.Size());
  for (const auto& element : indexes->value.GetArray()) {
    // One bad element is skipped by itself; [0, "x", 2] adds 0 and 2.
    if (element.IsInt()) {
      usedIndexes_.push_back(element.GetInt());
    } else {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "AudioMultitrackPropertyEffect::Unserialize useIndexs fail");
    }
  }
}

std::shared_ptr<Effect> AudioMultitrackPropertyEffect::Clone(MediaAttribute* parent) {
  auto clone = std::make_shared<AudioMultitrackPropertyEffect>(resource, parent);
  // shared_from_this needs this effect to be owned by a shared_ptr already.
  clone->Copy(shared_from_this());
  return clone;
}

bool AudioMultitrackPropertyEffect::Copy(std::shared_ptr<Effect> other) {
  auto source = std::dynamic_pointer_cast<AudioMultitrackPropertyEffect>(other);
  if (!source) return false;
  bool result = Effect::Copy(source);
  // This check follows the base copy, so when it throws, the base part has been copied while the
  // list and flag still have their old values.
  if (settings.size() != source->settings.size())
    throw BVException("the multitrack effects hold different settings", "Copy", __FILE__, __LINE__);
  usedIndexes_ = source->usedIndexes_;
  useDefault_ = source->useDefault_;
  return result;
}

void AudioMultitrackPropertyEffect::SetUsedIndexes(const std::vector<int32_t>& indexes) {
  usedIndexes_ = indexes;
  // Cleared even for an empty list, which therefore selects no stream instead of falling back to
  // the default one.
  useDefault_ = false;
}
