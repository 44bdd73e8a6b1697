#pragma once
// Concrete kinds of the abstract resource and stream classes, as the decoder would derive
// them, with their fields opened up for the tests to fill.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "Base/BVException.h"
#include "Base/ValueJson.h"
#include "Decoder/AudioStream.h"
#include "Decoder/ColorParameter.h"
#include "Decoder/HostImage.h"
#include "Decoder/Resource.h"
#include "Decoder/TextStream.h"
#include "Decoder/VideoStream.h"

// The using declarations add no storage: they republish inherited members under public access, so
// a test writes the very fields that the base class's methods read.
class TestVideoStream : public VideoStream {
 public:
  bool IsAVStream() const override { return true; }
  using Stream::duration_;
  using Stream::index_;
  using Stream::language_;
  using Stream::timeBase_;
  using VideoStream::alpha_;
  using VideoStream::codecHeight_;
  using VideoStream::codecWidth_;
  using VideoStream::colorParams_;
  using VideoStream::fieldOrder_;
  using VideoStream::framerate_;
  using VideoStream::hdr_;
  using VideoStream::height_;
  using VideoStream::rotation_;
  using VideoStream::static_;
  using VideoStream::vflip_;
  using VideoStream::width_;
};

class TestAudioStream : public AudioStream {
 public:
  bool IsAVStream() const override { return true; }
  using AudioStream::bitRate_;
  using AudioStream::channelLayout_;
  using AudioStream::channels_;
  using AudioStream::codeName_;
  using AudioStream::format_;
  using AudioStream::sampleRate_;
  using Stream::duration_;
  using Stream::index_;
  using Stream::timeBase_;
};

class TestTextStream : public TextStream {
 public:
  bool IsAVStream() const override { return false; }
  using Stream::duration_;
  using Stream::index_;
  using Stream::language_;
  using Stream::timeBase_;
  using TextStream::encoding_;
  using TextStream::format_;
  using TextStream::sections_;
};

class TestColorParameter : public ColorParameter {
 public:
  using ColorParameter::colorPrimaries_;
  using ColorParameter::colorRange_;
  using ColorParameter::colorSpace_;
  using ColorParameter::hasLuminance_;
  using ColorParameter::hasPrimaries_;
  using ColorParameter::maxCLL_;
  using ColorParameter::transferCharacteristic_;
};

// A media resource that saves its streams under "streams", as the decoder's media resource
// embeds them.
class TestMediaResource : public Resource {
 public:
  std::vector<std::shared_ptr<Stream>> videos;
  std::vector<std::shared_ptr<Stream>> audios;
  std::vector<std::shared_ptr<Stream>> texts;
  // Counts the calls to CreateThumbnail, including those answered with an image the caller already
  // had.
  int thumbnailRequests = 0;
  std::shared_ptr<HostImage> thumbnailImage;  // what CreateThumbnail answers

  // The base class's members come first, then "streams" with its three arrays, which are present
  // even when empty. All nodes are allocated from doc, so the returned value must not be used
  // after doc is gone. AddMember moves its value, which leaves streams null afterwards.
  rapidjson::Value Serialize(rapidjson::Document& doc) override {
    auto& allocator = doc.GetAllocator();
    rapidjson::Value object = Resource::Serialize(doc);
    rapidjson::Value streams(rapidjson::kObjectType);
    auto list = [&](const std::vector<std::shared_ptr<Stream>>& from) {
      rapidjson::Value array(rapidjson::kArrayType);
      for (const auto& s : from) array.PushBack(s->Serialize(doc), allocator);
      return array;
    };
    streams.AddMember("video", list(videos), allocator);
    streams.AddMember("audio", list(audios), allocator);
    streams.AddMember("text", list(texts), allocator);
    object.AddMember("streams", streams, allocator);
    return object;
  }

  // Expects "streams" with "video", "audio" and "text" arrays, as Serialize writes them; rapidjson
  // asserts on a missing member. Streams are appended, so whatever the vectors already held stays
  // in front.
  void Unserialize(const rapidjson::Value& value) override {
    Resource::Unserialize(value);
    const rapidjson::Value& streams = value["streams"];
    // The array an element stands in decides which kind make builds; nothing in the element itself
    // is consulted for that.
    auto read = [this](const rapidjson::Value& array, auto make, std::vector<std::shared_ptr<Stream>>& into) {
      for (const auto& element : array.GetArray()) {
        std::shared_ptr<Stream> s = make();
        s->Unserialize(element);
        s->SetOwner(this);
        into.push_back(s);
      }
    };
    read(streams["video"], [] { return std::make_shared<TestVideoStream>(); }, videos);
    read(streams["audio"], [] { return std::make_shared<TestAudioStream>(); }, audios);
    read(streams["text"], [] { return std::make_shared<TestTextStream>(); }, texts);
  }

  bool Init(const std::string&) override { return false; }
  bool IsSameMedia(const std::shared_ptr<Resource>&) const override { return false; }
  // Builds a new list in the order video, audio, text: with one video and two audio streams, index
  // 1 is the first audio stream. Changing the list leaves the resource's vectors alone, but the
  // streams in it are shared.
  std::vector<std::shared_ptr<Stream>> GetStreams() const override {
    std::vector<std::shared_ptr<Stream>> all(videos);
    all.insert(all.end(), audios.begin(), audios.end());
    all.insert(all.end(), texts.begin(), texts.end());
    return all;
  }
  bool HasVideo() const override { return !videos.empty(); }
  bool HasAudio() const override { return !audios.empty(); }
  bool HasText() const override { return !texts.empty(); }
  bool HasEffect() const override { return false; }
  // The vector holds plain Stream pointers, so the first entry is cast; the answer is null when
  // there is none or when it is of another kind.
  std::shared_ptr<VideoStream> GetVideoStream() const override {
    return videos.empty() ? nullptr : std::dynamic_pointer_cast<VideoStream>(videos.front());
  }
  std::shared_ptr<AudioStream> GetAudioStream() const override {
    return audios.empty() ? nullptr : std::dynamic_pointer_cast<AudioStream>(audios.front());
  }
  // This and the factories below, down to CreateDecoder, answer null, so the resource serves tests
  // of saved data and queries rather than of playback.
  std::shared_ptr<IBlockAttribute> CreateVideoBlockAttribute(const std::shared_ptr<EventManagerSender>&,
                                                             bool) override {
    return nullptr;
  }
  std::shared_ptr<IBlockAttribute> CreateAudioBlockAttribute(const std::shared_ptr<EventManagerSender>&) override {
    return nullptr;
  }
  std::shared_ptr<IBlockAttribute> CreateTextBlockAttribute(const std::shared_ptr<EventManagerSender>&) override {
    return nullptr;
  }
  std::shared_ptr<IBlockAttribute> CreateEffectBlockAttribute(const std::shared_ptr<EventManagerSender>&) override {
    return nullptr;
  }
  std::shared_ptr<FileHandle> CreateFileHandle(int) override { return nullptr; }
  std::shared_ptr<IDecoder> CreateDecoder() override { return nullptr; }
  // An image the caller already holds is handed back untouched. Otherwise both the reference and
  // the result become thumbnailImage, which is null until a test sets it. Two calls with the same
  // variable thus count 2 and, once an image is set, give the same one twice.
  std::shared_ptr<HostImage> CreateThumbnail(std::shared_ptr<HostImage>& image) override {
    ++thumbnailRequests;
    if (image) return image;
    image = thumbnailImage;
    return thumbnailImage;
  }
  void CancelCreateThumbnail(std::shared_ptr<HostImage>&) override {}

  using Resource::duration;
  using Resource::path;
  using Resource::type;
};

inline std::string ToJson(const rapidjson::Value& value) {
  return CompactJsonText(value);
}

// doc owns the memory of the serialized value, so the text has to be made before doc goes out of
// scope; the returned string is independent of it. The object is taken non-const because Serialize
// is not a const method.
inline std::string ToJson(SerializationBase& object) {
  rapidjson::Document doc;
  return ToJson(object.Serialize(doc));
}

// Parses text strictly; the test fails on invalid JSON.
inline rapidjson::Document ParseJson(const std::string& text) {
  rapidjson::Document doc;
  // With the length passed, parsing covers the whole string instead of stopping at the first null
  // character.
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError()) throw std::runtime_error("test JSON does not parse: " + text);
  return doc;
}

// The message of the engine exception that fn throws; empty when it throws none.
template <typename Fn>
std::string ThrownMessage(Fn fn) {
  // Only BVException is caught; an exception of another type passes on to the test. An engine
  // exception with an empty message gives the same result as no exception.
  try {
    fn();
  } catch (const BVException& e) {
    return e.Message();
  }
  return std::string();
}
