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

// RapidJSON 1.1's full-precision number reader is undefined (shifts by garbage, reads past its
// power table) for a zero significand that is not a plain integer ("0e308", "0.000...0") and
// for significands longer than any writer makes, and asserts on values past the largest
// double. Its normal-precision reader guards all of these. Whether text holds such a number,
// outside strings.
inline bool NeedsNormalPrecision(const char* text, size_t length) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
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
    bool zero = true, fraction = false;
    size_t significant = 0;  // digits from the first non-zero one
    size_t whole = 0;        // of those, the ones before the point
    size_t leading = 0;      // zeros after the point before the first significant digit
    // A minus only leads a number and a point comes once: the reader ends the number there.
    if (c == '-') ++i;
    while (i < length && (digit(text[i]) || (text[i] == '.' && !fraction))) {
      fraction = fraction || text[i] == '.';
      if (digit(text[i]) && text[i] != '0') zero = false;
      if (digit(text[i]) && !zero) {
        ++significant;
        if (!fraction) ++whole;
      } else if (digit(text[i]) && fraction) {
        ++leading;
      }
      ++i;
    }
    const bool exponent = i < length && (text[i] == 'e' || text[i] == 'E');
    // Integers up to 19 digits are read exactly on the integer path, whatever the flags.
    if (significant > ((fraction || exponent) ? 17u : 19u)) return true;
    if (zero && (fraction || exponent)) return true;
    // Far below the smallest double: zero, but the reader's position arithmetic overflows first.
    if (whole == 0 && leading > 330) return true;
    if (!exponent) continue;
    ++i;
    const bool negative = i < length && text[i] == '-';
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < length && text[i] == '0') ++i;
    const size_t value = i;
    size_t power = 0;
    while (i < length && digit(text[i])) {
      if (i - value < 4) power = power * 10 + size_t(text[i] - '0');
      ++i;
    }
    if (i - value > 3) return true;
    // Past the largest double (its digits make 309 at most): the full-precision reader asserts.
    if (!negative && whole + power > 309) return true;
    if (negative && power + leading > whole + 330) return true;
  }
  return false;
}

// Parses text into doc with the given RapidJSON flags. Returns an empty string on success;
// otherwise a message, and doc holds null. A document holding a number the full-precision
// reader cannot take safely is read at normal precision: within a few units in the last place,
// and only for numbers no writer of ours makes; zero stays zero.
template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Document>
std::string ParseBounded(Document& doc, const char* text, size_t length) {
  constexpr unsigned kNormal = (Flags & ~unsigned(rapidjson::kParseFullPrecisionFlag)) | rapidjson::kParseIterativeFlag;
  if ((Flags & rapidjson::kParseFullPrecisionFlag) && NeedsNormalPrecision(text, length)) {
    doc.template Parse<kNormal>(text, length);
  } else {
    doc.template Parse<Flags | rapidjson::kParseIterativeFlag>(text, length);
  }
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
