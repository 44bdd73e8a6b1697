#pragma once
// The one way this program parses JSON it reads from files, stores and servers. RapidJSON's
// default parser recurses once per nesting level, and so do the readers that walk the document
// afterwards: a file of a few hundred kilobytes of "[" would exhaust the stack. Here the parse
// is iterative and a document nested deeper than kMaxJsonNesting is refused with a message.

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <vector>

namespace json {

// Far above anything the program writes, far below what a recursive reader cannot take.
inline constexpr size_t kMaxJsonNesting = 256;

// The deepest nesting of arrays and objects in root (a scalar is 0), counted without recursion;
// stops counting once past limit.
template <typename Value>
size_t NestingDepth(const Value& root, size_t limit = kMaxJsonNesting) {
  struct Pending {
    const Value* value;
    size_t depth;
  };
  // Only containers are queued: a long flat array costs nothing here.
  auto container = [](const Value& v) { return v.IsArray() || v.IsObject(); };
  if (!container(root)) return 0;
  std::vector<Pending> pending{{&root, 1}};
  size_t deepest = 0;
  while (!pending.empty()) {
    const Pending item = pending.back();
    pending.pop_back();
    if (item.depth > deepest) deepest = item.depth;
    if (deepest > limit) return deepest;
    const Value& v = *item.value;
    if (v.IsArray()) {
      for (const auto& element : v.GetArray())
        if (container(element)) pending.push_back({&element, item.depth + 1});
    } else {
      for (const auto& member : v.GetObject())
        if (container(member.value)) pending.push_back({&member.value, item.depth + 1});
    }
  }
  return deepest;
}

// RapidJSON's full-precision number reader normalises the significand by its count of leading
// zero bits, which is undefined for a zero significand with an exponent ("0e308"): such a
// number is zero whatever its exponent. Copies text into out with those exponents blanked out
// (same length, so error offsets still point into the file) and returns true; false, leaving
// out alone, when text holds none.
inline bool BlankExponentsOfZeros(const char* text, size_t length, std::string& out) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  bool blanked = false;
  size_t i = 0;
  while (i < length) {
    const char c = text[i];
    if (c == '"') {
      // Strings are skipped whole; an escaped quote does not end one.
      for (++i; i < length && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (!digit(c) && c != '-') {
      ++i;
      continue;
    }
    const size_t start = i;
    bool zero = true, any = false;
    while (i < length && (digit(text[i]) || text[i] == '-' || text[i] == '.')) {
      any = any || digit(text[i]);
      if (digit(text[i]) && text[i] != '0') zero = false;
      ++i;
    }
    if (i >= length || (text[i] != 'e' && text[i] != 'E')) continue;
    const size_t exponent = i++;
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digits = i;
    while (i < length && digit(text[i])) ++i;
    // Only a well-formed exponent of an all-zero significand: anything else is the parser's to judge.
    if (!zero || !any || i == digits || start == exponent) continue;
    if (!blanked) out.assign(text, length);
    blanked = true;
    for (size_t k = exponent; k < i; ++k) out[k] = ' ';
  }
  return blanked;
}

// Parses text into doc with the given RapidJSON flags. Returns an empty string on success;
// otherwise a message, and doc holds null.
template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Document>
std::string ParseBounded(Document& doc, const char* text, size_t length) {
  std::string zeros;
  if ((Flags & rapidjson::kParseFullPrecisionFlag) && BlankExponentsOfZeros(text, length, zeros)) {
    text = zeros.data();
  }
  doc.template Parse<Flags | rapidjson::kParseIterativeFlag>(text, length);
  if (doc.HasParseError()) {
    doc.SetNull();
    return "invalid JSON at offset " + std::to_string(doc.GetErrorOffset());
  }
  if (NestingDepth<typename Document::ValueType>(doc) > kMaxJsonNesting) {
    doc.SetNull();
    return "JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
  }
  return std::string();
}

template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Document>
std::string ParseBounded(Document& doc, const std::string& text) {
  return ParseBounded<Flags>(doc, text.data(), text.size());
}

}  // namespace json
