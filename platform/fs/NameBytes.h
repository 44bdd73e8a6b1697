#pragma once
// A file name on Linux is bytes, UTF-8 or not, and is kept byte for byte wherever it goes. Where
// a name must be text, each byte that is not part of valid UTF-8 is written as the lone surrogate
// U+DC00 + byte: valid UTF-8 never decodes to a lone surrogate, so the bytes come back unchanged.
// The stores write such a string as JSON escapes ("\udce9"), which keeps the file valid UTF-8;
// RapidJSON reads an escaped lone surrogate as its three-byte form, which RestoreNameBytes turns
// back into the byte. A store written before holds the raw bytes, read as they stand.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <vector>

namespace names {

// The length of the valid UTF-8 sequence at text[i] (i < size), its code point in point; 0 when
// none starts there (a stray byte, an overlong form, a surrogate, a point past U+10FFFF).
inline int Utf8SequenceAt(const unsigned char* text, size_t size, size_t i, char32_t* point) {
  const unsigned char lead = text[i];
  if (lead < 0x80) {
    *point = lead;
    return 1;
  }
  int length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > size) return 0;
  for (int k = 1; k < length; ++k) {
    const unsigned char next = text[i + k];
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  *point = value;
  return length;
}

inline bool IsUtf8(const char* text, size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  char32_t point = 0;
  for (size_t i = 0; i < size;) {
    const int length = Utf8SequenceAt(bytes, size, i, &point);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// text (not valid UTF-8) as a whole JSON string token, quotes included: its UTF-8 as it stands,
// each other byte as \udcXX.
inline std::string JsonStringKeepingBytes(const char* text, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::string token = "\"";
  char32_t point = 0;
  for (size_t i = 0; i < size;) {
    const int length = Utf8SequenceAt(bytes, size, i, &point);
    if (length == 0) {
      token += "\\udc";
      token += kHex[bytes[i] >> 4];
      token += kHex[bytes[i] & 0xF];
      ++i;
      continue;
    }
    const unsigned char c = bytes[i];
    if (c == '"' || c == '\\') {
      token += '\\';
      token += char(c);
    } else if (c < 0x20) {
      token += "\\u00";
      token += kHex[c >> 4];
      token += kHex[c & 0xF];
    } else {
      token.append(text + i, length);
    }
    i += length;
  }
  return token + '"';
}

// A RapidJSON handler that passes everything to writer, a string that is not UTF-8 written with
// JsonStringKeepingBytes: a value's Accept(KeepingBytes<Writer>(writer)).
template <typename Writer>
class KeepingBytes {
 public:
  using Ch = char;
  explicit KeepingBytes(Writer& writer) : writer_(writer) {}
  bool Null() { return writer_.Null(); }
  bool Bool(bool b) { return writer_.Bool(b); }
  bool Int(int i) { return writer_.Int(i); }
  bool Uint(unsigned u) { return writer_.Uint(u); }
  bool Int64(int64_t i) { return writer_.Int64(i); }
  bool Uint64(uint64_t u) { return writer_.Uint64(u); }
  bool Double(double d) { return writer_.Double(d); }
  bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy) { return writer_.RawNumber(text, length, copy); }
  bool String(const Ch* text, rapidjson::SizeType length, bool copy) {
    if (IsUtf8(text, length)) return writer_.String(text, length, copy);
    const std::string token = JsonStringKeepingBytes(text, length);
    return writer_.RawValue(token.data(), token.size(), rapidjson::kStringType);
  }
  bool Key(const Ch* text, rapidjson::SizeType length, bool copy) { return String(text, length, copy); }
  bool StartObject() { return writer_.StartObject(); }
  bool EndObject(rapidjson::SizeType count) { return writer_.EndObject(count); }
  bool StartArray() { return writer_.StartArray(); }
  bool EndArray(rapidjson::SizeType count) { return writer_.EndArray(count); }

 private:
  Writer& writer_;
};

// Whether text[i..] is the three-byte form RapidJSON gives an escaped U+DC80..U+DCFF.
inline bool IsKeptByteForm(const char* text, size_t size, size_t i) {
  return i + 2 < size && static_cast<unsigned char>(text[i]) == 0xED &&
         (static_cast<unsigned char>(text[i + 1]) & 0xFE) == 0xB2 && (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80;
}

// Every string of a parsed document (member names too) with each kept byte's three-byte form
// back as the byte. Iterative: the parse bounded the nesting, not the stack of a recursion.
template <typename Document>
void RestoreNameBytes(Document& doc) {
  auto& allocator = doc.GetAllocator();
  auto restore = [&allocator](rapidjson::Value& value) {
    const char* text = value.GetString();
    const size_t size = value.GetStringLength();
    size_t i = 0;
    while (i < size && !IsKeptByteForm(text, size, i)) ++i;
    if (i == size) return;
    std::string bytes(text, i);
    while (i < size) {
      if (IsKeptByteForm(text, size, i)) {
        const unsigned char second = static_cast<unsigned char>(text[i + 1]);
        const unsigned char third = static_cast<unsigned char>(text[i + 2]);
        bytes += char(((second & 0x01) << 6) | (third & 0x3F) | 0x80);
        i += 3;
      } else {
        bytes += text[i++];
      }
    }
    value.SetString(bytes.data(), static_cast<rapidjson::SizeType>(bytes.size()), allocator);
  };
  std::vector<rapidjson::Value*> pending = {&doc};
  while (!pending.empty()) {
    rapidjson::Value* value = pending.back();
    pending.pop_back();
    if (value->IsString()) {
      restore(*value);
    } else if (value->IsArray()) {
      for (auto& element : value->GetArray()) pending.push_back(&element);
    } else if (value->IsObject()) {
      for (auto& member : value->GetObject()) {
        restore(member.name);
        pending.push_back(&member.value);
      }
    }
  }
}

}  // namespace names
