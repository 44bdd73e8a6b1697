/*
 * Converts text between UTF-8, UTF-16 and wide strings, and offers byte-wise helpers to split,
 * replace, change case and join paths. UTF-8 input goes through DecodeUtf8, which hands each code
 * point to a lambda that builds the output; UTF-8 output goes through AppendUtf8, one code point
 * at a time. Both throw at the first invalid sequence, so a caller gets a complete result or none.
 * No state is shared; the splitting and replacing helpers work on a string or vector the caller
 * passes in.
 */
#include "Base/StringUtils.h"

#include <uuid/uuid.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

// The conversions are strict by hand: libstdc++'s codecvt facets let surrogates encoded in UTF-8,
// unpaired high surrogates and cut-off sequences through, and callers rely on invalid text
// raising std::range_error (file-name repair falls back to bytes on it).
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

[[noreturn]] void FromBytesError() { throw std::range_error("wstring_convert::from_bytes"); }
[[noreturn]] void ToBytesError() { throw std::range_error("wstring_convert::to_bytes"); }

// Decodes the UTF-8 range into code points, calling emit for each one.
template <typename Emit>
void DecodeUtf8(const char* text, size_t length, Emit emit) {
  // Unsigned bytes keep the range tests below correct where plain char is signed.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    unsigned char lead = p[i];
    char32_t c;
    size_t extra;
    char32_t minimum;
    if (lead < 0x80) {
      emit(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      c = lead & 0x1F, extra = 1, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      // The mask keeps the payload bits of the lead byte, extra counts the bytes that follow and
      // minimum is the smallest code point that needs this length. E2 82 AC starts with c = 0x2
      // and ends as 0x20AC.
      c = lead & 0x0F, extra = 2, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      c = lead & 0x07, extra = 3, minimum = 0x10000;
    } else {
      FromBytesError();  // continuation byte, overlong lead or beyond U+10FFFF
    }
    // Must come before the loop reads p[i + k]. Since i < length here, the subtraction cannot wrap
    // around.
    if (length - i - 1 < extra) FromBytesError();
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char b = p[i + k];
      if ((b & 0xC0) != 0x80) FromBytesError();
      c = (c << 6) | (b & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 9F BF decodes to 0x7FF, which is
    // overlong, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (c < minimum || c > kMaxCodePoint || IsSurrogate(c)) FromBytesError();
    emit(c);
    i += extra + 1;
  }
}

void AppendUtf8(char32_t c, std::string& out) {
  // The one check for both UTF-16 and wide input. A negative wchar_t becomes a huge char32_t and
  // is refused here too.
  if (c > kMaxCodePoint || IsSurrogate(c)) ToBytesError();
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u16string Utf8ToUtf16Range(const char* text, size_t length) {
  std::u16string out;
  DecodeUtf8(text, length, [&out](char32_t c) {
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // The 20 bits left after the subtraction are split into two halves of 10. U+1F600 leaves
      // 0xF600, which gives the units D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  });
  return out;
}

template <typename Char>
void ReplaceAllIn(const std::basic_string<Char>& search, const std::basic_string<Char>& replacement,
                  std::basic_string<Char>& text) {
  // An empty search matches at every position, so the loop below would never end.
  if (search.empty()) return;
  size_t position = 0;
  while ((position = text.find(search, position)) != std::basic_string<Char>::npos) {
    text.replace(position, search.size(), replacement);
    // Stepping over the inserted text keeps a replacement that contains the search, such as "a" by
    // "aa", from being matched again without end.
    position += replacement.size();
  }
}

}  // namespace

std::string Utf16ToUtf8(const char16_t* text, size_t length) {
  std::string out;
  // Exact for ASCII; other text makes the string grow, as each unit yields at least one byte on
  // average.
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // The bound is tested first, so a high surrogate at the end throws without reading past the
      // text.
      if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) ToBytesError();
      // Reverses the split in Utf8ToUtf16Range: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(c, out);  // a lone low surrogate is refused there
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text.data(), text.size()); }

// Half of a surrogate pair throws, because one unit cannot hold its partner.
std::string Utf16ToUtf8(char16_t unit) { return Utf16ToUtf8(&unit, 1); }

std::u16string Utf8ToUtf16(const char* text, int length) {
  // Handled before the cast to size_t, which would turn -1 into an enormous length.
  if (length <= 0) return std::u16string();
  return Utf8ToUtf16Range(text, static_cast<size_t>(length));
}

std::u16string Utf8ToUtf16(const std::string& text) { return Utf8ToUtf16Range(text.data(), text.size()); }

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  // Elements are not paired up, so surrogates in a wide string throw even when they form a valid
  // UTF-16 pair.
  for (wchar_t c : text) AppendUtf8(static_cast<char32_t>(c), out);
  return out;
}

std::wstring Utf8ToWide(const char* text, size_t length) {
  std::wstring out;
  DecodeUtf8(text, length, [&out](char32_t c) { out.push_back(static_cast<wchar_t>(c)); });
  return out;
}

std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.data(), text.size()); }

void SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& pieces) {
  if (text.empty() || separator.empty()) return;
  size_t start = 0;
  size_t found;
  while ((found = text.find(separator, start)) != std::string::npos) {
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  // When the text ends with a separator, start equals the size; substr allows that and gives the
  // empty last piece.
  pieces.push_back(text.substr(start));
}

// ASCII only, as tolower/toupper in the "C" locale: a process locale must not touch UTF-8 bytes.
std::string ToLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string ToUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void ReplaceAll(const std::string& search, const std::string& replacement, std::string& text) {
  ReplaceAllIn(search, replacement, text);
}

void ReplaceAll(const std::wstring& search, const std::wstring& replacement, std::wstring& text) {
  ReplaceAllIn(search, replacement, text);
}

void ReplaceAll(const std::map<std::string, std::string>& replacements, std::string& text) {
  // Later entries also see what earlier ones inserted: with a to b and b to c, "a" ends as "c".
  for (const auto& [search, replacement] : replacements) ReplaceAllIn(search, replacement, text);
}

void ReplaceChar(char search, char replacement, std::string& text) {
  for (char& c : text) {
    if (c == search) c = replacement;
  }
}

void ReplaceChar(wchar_t search, wchar_t replacement, std::wstring& text) {
  for (wchar_t& c : text) {
    if (c == search) c = replacement;
  }
}

std::string GenerateUUID() {
  uuid_t id;
  uuid_generate_random(id);
  // 36 characters and the terminating zero.
  char text[37];
  uuid_unparse_upper(id, text);
  return std::string(text);
}

char* DuplicateCString(const char* text) {
  size_t length = std::strlen(text);
  // The extra zeroed byte terminates the copy, since memcpy brings over only the characters.
  // Release it with std::free, not delete.
  char* copy = static_cast<char*>(std::calloc(length + 1, 1));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

std::string JoinPath(const std::string& base, const std::string& relative, const std::string& separator) {
  std::string head = base;
  std::string tail = relative;
  ReplaceChar('\\', '/', head);
  ReplaceChar('\\', '/', tail);
  // A base of "/" becomes empty, and the "/" added below restores the root: "/" and "a" give "/a".
  if (!head.empty() && head.back() == '/') head.pop_back();
  std::string result = head;
  if (!tail.empty()) {
    if (tail.front() == '/') tail.erase(0, 1);
    // Tested again because a relative of "/" is empty by now, and back() on an empty string is
    // undefined.
    if (!tail.empty() && tail.back() == '/') tail.pop_back();
    result = head + "/" + tail;
  }
  // Comes last, so that slashes made from backslashes and the joining one are converted as well.
  if (separator != "/") ReplaceAll(std::string("/"), separator, result);
  return result;
}
