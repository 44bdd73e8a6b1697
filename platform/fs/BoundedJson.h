#pragma once
// The one way this program parses JSON it reads from files, stores and servers. RapidJSON's
// default parser recurses once per nesting level, and so do the readers that walk the document
// afterwards: a file of a few hundred kilobytes of "[" would exhaust the stack. Here the parse
// is iterative, and a text nested deeper than kMaxJsonNesting, or holding more than
// kMaxJsonValues values, is refused with a message before it is parsed.

#include <rapidjson/document.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace json {

// Far above anything the program writes, far below what a recursive reader cannot take.
inline constexpr size_t kMaxJsonNesting = 256;

// A parsed value takes some 35 bytes at the parse's peak (the parser's stack, then its place in the
// document) however short its text: "0," is two, so a store's size bound alone would let 256 MiB of
// small numbers take over 4 GiB. Ten times the values of the largest store the program writes (the
// recovery backup at 1,000 clips and 1,000 tasks: 1.64 million); a text of this many costs about
// 550 MiB to parse (bench/RecoveryBench.cpp).
inline constexpr size_t kMaxJsonValues = 16u << 20;

// Every JSON file of ours (settings, catalogue, task list, plug-in descriptions) is far smaller;
// the parsed document takes several times the text, so a larger file is refused unread.
inline constexpr uint64_t kMaxJsonFileBytes = 8u << 20;

// Empty when a file of size bytes may be read as JSON; otherwise why not, in plain words.
inline std::string JsonFileSizeError(uint64_t size) {
  if (size <= kMaxJsonFileBytes) return std::string();
  return "the file is too large to be read (" + std::to_string((size + (1u << 20) - 1) >> 20) + " MiB; at most " +
         std::to_string(kMaxJsonFileBytes >> 20) + " MiB)";
}

// i is at an opening quote; moves it past the closing one. An escaped quote does not end a string.
inline void SkipJsonString(const char* text, size_t length, size_t& i) {
  for (++i; i < length && text[i] != '"'; ++i)
    if (text[i] == '\\') ++i;
  ++i;
}

// RapidJSON 1.1's full-precision number reader is undefined (shifts by garbage, reads past its
// power table) for a zero significand scaled past its fast path ("0e308", "0.000...0") and for
// significands longer than any writer makes, and asserts on values past the largest double.
// Its normal-precision reader guards all of these, but may be a unit in the last place off, so
// only a document holding such a number goes there. i is at a number's first character (a
// digit or a minus); moves i past it, or into it when the answer is known early, and says
// whether it is such a number.
inline bool NumberNeedsNormalPrecision(const char* text, size_t length, size_t& i) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  bool zero = true, fraction = false;
  size_t significant = 0;  // digits from the first non-zero one
  size_t trailing = 0;     // of those, the zeros after the last non-zero one
  size_t whole = 0;        // of those, the ones before the point
  size_t leading = 0;      // zeros after the point before the first significant digit
  // A minus only leads a number and a point comes once: the reader ends the number there.
  if (text[i] == '-') ++i;
  while (i < length && (digit(text[i]) || (text[i] == '.' && !fraction))) {
    fraction = fraction || text[i] == '.';
    if (digit(text[i]) && text[i] != '0') zero = false;
    if (digit(text[i]) && !zero) {
      ++significant;
      trailing = text[i] == '0' ? trailing + 1 : 0;
      if (!fraction) ++whole;
    } else if (digit(text[i]) && fraction) {
      ++leading;
    }
    ++i;
  }
  const bool exponent = i < length && (text[i] == 'e' || text[i] == 'E');
  // Integers up to 19 digits are read exactly on the integer path, whatever the flags. Trailing
  // zeros do not count: the writer spells doubles up to 1e21 out ("241300096639970970000.0"),
  // and the reader drops them before it converts.
  if (significant - trailing > ((fraction || exponent) ? 17u : 19u)) return true;
  bool negative = false;
  size_t power = 0;
  if (exponent) {
    ++i;
    negative = i < length && text[i] == '-';
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < length && text[i] == '0') ++i;
    const size_t value = i;
    while (i < length && digit(text[i])) {
      if (i - value < 4) power = power * 10 + size_t(text[i] - '0');
      ++i;
    }
    if (i - value > 3) return true;
  }
  if (zero) {
    // The reader's fast path scales a zero by an exact power of ten up to 22, as in the "0.0"
    // every writer makes; past that a zero reaches its normalisation, undefined for zero.
    const size_t scale = negative ? power + leading : std::max(power, leading);
    return scale > 22;
  }
  // Far below the smallest double: zero, but the reader's position arithmetic overflows first.
  if (whole == 0 && leading > 330) return true;
  // Past the largest double (its digits make 309 at most): the full-precision reader asserts.
  if (!negative && whole + power > 309) return true;
  return negative && power + leading > whole + 330;
}

// What one pass over a text, outside its strings, found.
struct JsonTextScan {
  // More than kMaxJsonNesting arrays and objects open at once. For any text the strict parser
  // accepts this is the document's nesting; knowing it before the parse keeps a deep document
  // from costing memory first.
  bool tooDeep = false;
  // More than kMaxJsonValues values (member names count). Counted as one more than the commas,
  // colons and opening brackets: exact for a text the strict parser accepts, but for an empty
  // array or object, which count one more.
  bool tooManyValues = false;
  size_t values = 0;  // the count, up to where the scan stopped
  bool needsNormalPrecision = false;  // see NumberNeedsNormalPrecision
};

inline JsonTextScan ScanJsonText(const char* text, size_t length) {
  JsonTextScan scan;
  size_t depth = 0;
  scan.values = 1;
  size_t i = 0;
  while (i < length) {
    const char c = text[i];
    if (c == '"') {
      SkipJsonString(text, length, i);
    } else if ((c >= '0' && c <= '9') || c == '-') {
      if (NumberNeedsNormalPrecision(text, length, i)) scan.needsNormalPrecision = true;
    } else {
      if (c == '[' || c == '{') {
        ++scan.values;
        if (++depth > kMaxJsonNesting) {
          scan.tooDeep = true;
          return scan;
        }
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      } else if (c == ',' || c == ':') {
        ++scan.values;
      }
      if (scan.values > kMaxJsonValues) {
        scan.tooManyValues = true;
        return scan;
      }
      ++i;
    }
  }
  return scan;
}

inline bool NeedsNormalPrecision(const char* text, size_t length) {
  return ScanJsonText(text, length).needsNormalPrecision;
}

// Parses text into doc with the given RapidJSON flags. Returns an empty string on success;
// otherwise a message, and doc holds null. A document holding a number the full-precision
// reader cannot take safely is read at normal precision: within a few units in the last place,
// and only for numbers no writer of ours makes; zero stays zero.
template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Document>
std::string ParseBounded(Document& doc, const char* text, size_t length) {
  static_assert(!(Flags & rapidjson::kParseCommentsFlag), "the nesting scan would count brackets inside comments");
  const JsonTextScan scan = ScanJsonText(text, length);
  if (scan.tooDeep) {
    doc.SetNull();
    return "JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
  }
  if (scan.tooManyValues) {
    doc.SetNull();
    return "JSON holding more than " + std::to_string(kMaxJsonValues) + " values";
  }
  constexpr unsigned kNormal = (Flags & ~unsigned(rapidjson::kParseFullPrecisionFlag)) | rapidjson::kParseIterativeFlag;
  if ((Flags & rapidjson::kParseFullPrecisionFlag) && scan.needsNormalPrecision) {
    doc.template Parse<kNormal>(text, length);
  } else {
    doc.template Parse<Flags | rapidjson::kParseIterativeFlag>(text, length);
  }
  if (doc.HasParseError()) {
    doc.SetNull();
    return "invalid JSON at offset " + std::to_string(doc.GetErrorOffset());
  }
  return std::string();
}

template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Document>
std::string ParseBounded(Document& doc, const std::string& text) {
  return ParseBounded<Flags>(doc, text.data(), text.size());
}

}  // namespace json
