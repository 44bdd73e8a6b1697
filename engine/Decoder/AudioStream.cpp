/*
 * Saves the audio fields to JSON next to those of Stream and reads them back. Both directions let
 * Stream do its part first and share one flat object, so the keys here must differ from those of
 * Stream. The layout structure is not saved; reading rebuilds it from the saved mask.
 */
#include "Decoder/AudioStream.h"

#include <cstdint>

#include "Base/BVException.h"

AudioStream::AudioStream() = default;
AudioStream::~AudioStream() = default;

rapidjson::Value AudioStream::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object = Stream::Serialize(doc);
  // Copies the characters into the document's allocator, so the JSON stays valid after this stream
  // changes or dies. The key literals are only referenced, which is fine as they live for the
  // whole run.
  auto text = [&allocator](const std::string& s) { return rapidjson::Value(s.c_str(), s.size(), allocator); };
  object.AddMember("codeName", text(codeName_), allocator);
  object.AddMember("codeLongName", text(codeLongName_), allocator);
  object.AddMember("formatName", text(formatName_), allocator);
  object.AddMember("formatLongName", text(formatLongName_), allocator);
  object.AddMember("channelLayoutName", text(channelLayoutName_), allocator);
  object.AddMember("sampleRate", sampleRate_, allocator);
  // These three keys end in a blank; saved documents have them so.
  object.AddMember("channels ", channels_, allocator);
  object.AddMember("sampleBits ", sampleBits_, allocator);
  object.AddMember("bitRateMode ", bitRateMode_, allocator);
  object.AddMember("bitRate", bitRate_, allocator);
  object.AddMember("format", format_, allocator);
  object.AddMember("channelLayout", channelLayout_, allocator);
  return object;
}

// Checks every key before assigning any audio field, so a throw leaves these fields as they were,
// though Stream has already read its own.
void AudioStream::Unserialize(const rapidjson::Value& value) {
  Stream::Unserialize(value);
  if (!value.IsObject()) return;
  const auto end = value.MemberEnd();
  static constexpr const char* kStrings[] = {"codeName", "codeLongName", "formatName", "formatLongName",
                                             "channelLayoutName"};
  // The spelling must match Serialize to the blank: looking up "channels" would find nothing and
  // throw.
  static constexpr const char* kIntegers[] = {"sampleRate", "channels ", "sampleBits ", "bitRateMode ",
                                              "bitRate", "format", "channelLayout"};
  for (const char* key : kStrings) {
    auto it = value.FindMember(key);
    if (it == end || !it->value.IsString()) {
      throw SerializationException("error unserialize audio stream", "Unserialize", __FILE__, __LINE__);
    }
  }
  for (const char* key : kIntegers) {
    auto it = value.FindMember(key);
    // IsInt refuses numbers written with a fraction, such as 48000.0, and numbers beyond 32 bits.
    if (it == end || !it->value.IsInt()) {
      throw SerializationException("error unserialize audio stream", "Unserialize", __FILE__, __LINE__);
    }
  }
  auto text = [&value](const char* key) {
    // The operator[] lookup needs the key to exist, which the loops above have made sure of.
    const rapidjson::Value& v = value[key];
    return std::string(v.GetString(), v.GetStringLength());
  };
  codeName_ = text("codeName");
  codeLongName_ = text("codeLongName");
  formatName_ = text("formatName");
  formatLongName_ = text("formatLongName");
  channelLayoutName_ = text("channelLayoutName");
  sampleRate_ = value["sampleRate"].GetInt();
  channels_ = value["channels "].GetInt();
  sampleBits_ = value["sampleBits "].GetInt();
  bitRateMode_ = value["bitRateMode "].GetInt();
  bitRate_ = value["bitRate"].GetInt();
  format_ = value["format"].GetInt();
  channelLayout_ = value["channelLayout"].GetInt();
  // A zero mask describes no layout, so the structure keeps its earlier value. A mask of 3, front
  // left and front right, gives stereo.
  if (channelLayout_ != 0) {
    // The mask is kept in 32 bits; it is widened sign-extended.
    av_channel_layout_from_mask(&channelLayoutInfo_,
                                static_cast<uint64_t>(static_cast<int64_t>(channelLayout_)));
  }
}
