/*
 * Represents a resource that has no usable media but whose JSON record must survive. The record
 * given to the constructor is kept as a copy; InitObj checks it and reads the type's basic numbers
 * through Unserialize, and Serialize gives the same record back. Everything that would open, probe
 * or decode media answers false or null, so callers have to handle a null stream, decoder or file
 * handle.
 */
#include "Decoder/InvalidResource.h"

#include "Base/BVException.h"

InvalidResource::InvalidResource() = default;

InvalidResource::InvalidResource(const rapidjson::Value& record) {
  // The copy lives in this object's own document allocator, so the caller's document may go away
  // afterwards.
  json.CopyFrom(record, document.GetAllocator());
}

InvalidResource::~InvalidResource() = default;

void InvalidResource::InitObj() {
  if (!json.IsObject()) {
    throw SerializationException("uninitialized or data error", "InitObj", __FILE__, __LINE__);
  }
  Unserialize(json);
}

// Returns the stored record, not the parsed fields, so keys this class does not read are kept too.
// The result is allocated from doc and must not outlive it.
rapidjson::Value InvalidResource::Serialize(rapidjson::Document& doc) {
  rapidjson::Value copy;
  copy.CopyFrom(json, doc.GetAllocator());
  return copy;
}

void InvalidResource::Unserialize(const rapidjson::Value& value) {
  // Comes first because the switch below depends on type.
  Resource::Unserialize(value);
  // False for a missing key as well as for a value that is not a 32-bit integer; 1080.0 is
  // refused.
  auto isInt = [&value](const char* key) {
    auto it = value.FindMember(key);
    return it != value.MemberEnd() && it->value.IsInt();
  };
  switch (type) {
    case ResourceType::VIDEO: {
      auto rate = value.FindMember("framerate");
      // The rate is a pair of integers: [30000, 1001] becomes Rational(30000, 1001), while a plain
      // 30 is refused.
      const bool rateValid = rate != value.MemberEnd() && rate->value.IsArray() && rate->value.Size() == 2 &&
                             rate->value[0].IsInt() && rate->value[1].IsInt();
      // Checked before any of the three fields is assigned, and before operator[], which RapidJSON
      // does not allow for a missing key.
      if (!isInt("height") || !isInt("width") || !rateValid) {
        throw SerializationException("video data error", "Unserialize", __FILE__, __LINE__);
      }
      height = value["height"].GetInt();
      width = value["width"].GetInt();
      framerate = Rational(rate->value[0].GetInt(), rate->value[1].GetInt());
      break;
    }
    case ResourceType::AUDIO:
      if (!isInt("channels") || !isInt("samplerate") || !isInt("samplebits")) {
        throw SerializationException("audio data error", "Unserialize", __FILE__, __LINE__);
      }
      channels = value["channels"].GetInt();
      sampleRate = value["samplerate"].GetInt();
      sampleBits = value["samplebits"].GetInt();
      break;
    case ResourceType::IMAGE:
      if (!isInt("height") || !isInt("width")) {
        throw SerializationException("image data error", "Unserialize", __FILE__, __LINE__);
      }
      height = value["height"].GetInt();
      width = value["width"].GetInt();
      break;
    // Other types have no required numbers here, so what the base class read is enough.
    default:
      break;
  }
}

bool InvalidResource::Init(const std::string&) { return false; }
bool InvalidResource::Probe(const std::string&, TimeKey) { return false; }
bool InvalidResource::IsSameMedia(const std::shared_ptr<Resource>&) const { return false; }
bool InvalidResource::HasVideo() const { return false; }
bool InvalidResource::HasAudio() const { return false; }
bool InvalidResource::HasText() const { return false; }
bool InvalidResource::HasEffect() const { return false; }
std::shared_ptr<VideoStream> InvalidResource::GetVideoStream() const { return nullptr; }
std::shared_ptr<AudioStream> InvalidResource::GetAudioStream() const { return nullptr; }

std::shared_ptr<IBlockAttribute> InvalidResource::CreateVideoBlockAttribute(
    const std::shared_ptr<EventManagerSender>&, bool) {
  return nullptr;
}
std::shared_ptr<IBlockAttribute> InvalidResource::CreateAudioBlockAttribute(
    const std::shared_ptr<EventManagerSender>&) {
  return nullptr;
}
std::shared_ptr<IBlockAttribute> InvalidResource::CreateTextBlockAttribute(
    const std::shared_ptr<EventManagerSender>&) {
  return nullptr;
}
std::shared_ptr<IBlockAttribute> InvalidResource::CreateEffectBlockAttribute(
    const std::shared_ptr<EventManagerSender>&) {
  return nullptr;
}
std::shared_ptr<FileHandle> InvalidResource::CreateFileHandle(int) { return nullptr; }
std::shared_ptr<IDecoder> InvalidResource::CreateDecoder() { return nullptr; }
// Leaves the passed image untouched, so this call neither makes it ready nor fires its callbacks.
std::shared_ptr<HostImage> InvalidResource::CreateThumbnail(std::shared_ptr<HostImage>&) { return nullptr; }
void InvalidResource::CancelCreateThumbnail(std::shared_ptr<HostImage>&) {}
