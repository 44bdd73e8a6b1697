/*
 * Converts a subtitle stream to JSON and back and gives access to its events by index. Both
 * directions let Stream handle its own members first, then add encoding, format and the list of
 * sections. Section text travels as Base64, because its bytes need not form a valid JSON string.
 * Reading is strict about the stream's own members but lenient about single sections, so one bad
 * event does not lose the rest.
 */
#include "Decoder/TextStream.h"

#include <climits>

#include "Base/BVException.h"
#include "Base/Base64.h"
#include "Base/LogSink.h"

TextStream::Section::Section(int startMs, int durationMs, const uint8_t* bytes, size_t length)
    : start(static_cast<double>(startMs)),
      duration(static_cast<double>(durationMs)),
      content(bytes, bytes + length) {}

TextStream::TextStream() = default;
TextStream::~TextStream() = default;

TextStream::Section* TextStream::Get(unsigned long long index) {
  // The pointer returned below points into the vector, so appending a section may invalidate it.
  if (index >= sections_.size()) return nullptr;
  return &sections_[index];
}

rapidjson::Value TextStream::Serialize(rapidjson::Document& doc) {
  auto& allocator = doc.GetAllocator();
  rapidjson::Value object = Stream::Serialize(doc);
  object.AddMember("encoding", rapidjson::Value(encoding_.c_str(), encoding_.size(), allocator), allocator);
  object.AddMember("format", format_, allocator);
  rapidjson::Value subtitle(rapidjson::kArrayType);
  for (const Section& section : sections_) {
    rapidjson::Value element(rapidjson::kObjectType);
    element.AddMember("start", section.start.Value(), allocator);
    element.AddMember("duration", section.duration.Value(), allocator);
    const std::string content =
        Base64Encode(section.content.data(), static_cast<unsigned int>(section.content.size()));
    // The allocator makes rapidjson copy the text; without it the value would point into a string
    // that dies with this iteration.
    element.AddMember("content", rapidjson::Value(content.c_str(), content.size(), allocator), allocator);
    subtitle.PushBack(element, allocator);
  }
  object.AddMember("subtitle", subtitle, allocator);
  return object;
}

void TextStream::Unserialize(const rapidjson::Value& value) {
  // A value that is not an object is ignored without an error, and the stream keeps what it had.
  if (!value.IsObject()) return;
  Stream::Unserialize(value);
  const auto end = value.MemberEnd();
  auto encoding = value.FindMember("encoding");
  auto format = value.FindMember("format");
  auto subtitle = value.FindMember("subtitle");
  if (encoding == end || !encoding->value.IsString() || format == end || !format->value.IsInt() ||
      subtitle == end || !subtitle->value.IsArray()) {
    throw SerializationException("error unserialize subtitle stream object", "Unserialize", __FILE__, __LINE__);
  }
  encoding_.assign(encoding->value.GetString(), encoding->value.GetStringLength());
  format_ = format->value.GetInt();

  auto readSection = [](const rapidjson::Value& element) {
    // A time outside the int range cannot be truncated to whole milliseconds.
    auto isTime = [&element](const char* key) {
      // IsDouble looks at how the number is stored: 1000.0 passes, while a plain 1000 is parsed as
      // an integer and fails.
      if (!element.HasMember(key) || !element[key].IsDouble()) return false;
      const double ms = element[key].GetDouble();
      // The open bounds admit what truncation brings back into range: 2147483647.9 becomes
      // 2147483647, while 2147483648.0 is refused.
      return ms > static_cast<double>(INT_MIN) - 1.0 && ms < static_cast<double>(INT_MAX) + 1.0;
    };
    const bool valid = element.IsObject() && isTime("start") && isTime("duration") &&
                       element.HasMember("content") && element["content"].IsString();
    if (!valid) {
      throw SerializationException("error unserialize subtitle->section object", "operator()", __FILE__, __LINE__);
    }
    const rapidjson::Value& content = element["content"];
    const std::vector<unsigned char> bytes = Base64DecodeBytes(content.GetString(), content.GetStringLength());
    // Whole milliseconds, truncated toward zero.
    return Section(static_cast<int>(element["start"].GetDouble()), static_cast<int>(element["duration"].GetDouble()),
                   bytes.data(), bytes.size());
  };
  for (const auto& element : subtitle->value.GetArray()) {
    // The try block sits inside the loop so that a failure skips one element and the later ones
    // are still read.
    try {
      sections_.push_back(readSection(element));
    } catch (const BVException& e) {
      LogPrint(LOG_WARN, __FILE__, __LINE__, "%s", e.what());
    }
  }
}
