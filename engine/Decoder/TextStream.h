#pragma once
// A subtitle stream: character encoding, text format and the decoded subtitle events.
//
// Threads: the decoder appends sections while it decodes the stream, before readers use it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Decoder/Stream.h"

class TextStream : public Stream {
 public:
  struct Section {
    // Times in whole ms; the content is the event's text (parts joined by "\n").
    Section(int startMs, int durationMs, const uint8_t* content, size_t length);

    TimeKey start;
    TimeKey duration;
    std::vector<uint8_t> content;
  };

  TextStream();
  ~TextStream() override;

  rapidjson::Value Serialize(rapidjson::Document& doc) override;
  // Reads the Stream members first, so a stream reads back everything it wrote. Throws
  // SerializationException "error unserialize subtitle stream object" when encoding, format
  // or subtitle is missing or mistyped. Each section read is appended (the list is not
  // cleared); a malformed section is skipped with a warning.
  void Unserialize(const rapidjson::Value& value) override;

  size_t Size() const { return sections_.size(); }
  // Null when the index is out of range.
  Section* Get(unsigned long long index);
  int Format() const { return format_; }
  std::string& Encoding() { return encoding_; }

 protected:
  std::vector<Section> sections_;  // in decoding order
  std::string encoding_;
  int format_ = 0;  // 1 SubRip, 2 ASS, 3 plain text, 4 WebVTT, 0 other
};
