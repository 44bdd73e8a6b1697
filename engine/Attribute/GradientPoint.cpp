#include "plugin_base/GradientPoint.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "TextEngine/ColorMarkup.h"

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The stop text is read the way the scan format "#%02X%02X%02X%02X-%f" reads it: each field
// skips white space, a failed field ends the scan, and the fields not read keep their value.
// Done by hand so the position does not depend on the locale's decimal point.
class StopScanner {
 public:
  StopScanner(const char* begin, const char* end) : p_(begin), end_(end) {}

  bool Literal(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  // At most two characters, an optional sign counting as one.
  bool Hex(uint32_t& out) {
    SkipSpace();
    const char* q = p_;
    int width = 2;
    bool negative = false;
    if (q != end_ && (*q == '+' || *q == '-')) {
      negative = *q == '-';
      ++q;
      --width;
    }
    uint32_t value = 0;
    int digits = 0;
    while (q != end_ && digits < width && HexDigit(*q) >= 0) {
      value = value * 16 + static_cast<uint32_t>(HexDigit(*q));
      ++q;
      ++digits;
    }
    if (digits == 0) return false;
    p_ = q;
    out = (negative ? 0u - value : value) & 0xFFu;
    return true;
  }

  bool Float(float& out) {
    SkipSpace();
    const char* q = p_;
    if (q != end_ && *q == '+') ++q;  // from_chars takes a minus sign only
    float value = 0.0f;
    auto result = std::from_chars(q, end_, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return false;
    // Out of range still consumed the number; the scan would give infinity or 0.
    if (result.ec == std::errc::result_out_of_range) value = 0.0f;
    p_ = result.ptr;
    out = value;
    return true;
  }

 private:
  void SkipSpace() {
    while (p_ != end_ && IsSpace(*p_)) ++p_;
  }

  const char* p_;
  const char* end_;
};

GradientPoint ReadStop(const char* begin, const char* end) {
  uint32_t channels[4] = {0xFF, 0, 0, 0};  // alpha, red, green, blue
  float position = 0.0f;
  StopScanner scan(begin, end);
  if (scan.Literal('#')) {
    int read = 0;
    while (read < 4 && scan.Hex(channels[read])) ++read;
    if (read == 4 && scan.Literal('-')) scan.Float(position);
  }
  GradientPoint stop;
  stop.colour = brevanto::PackARGB(channels[0], channels[1], channels[2], channels[3]);
  stop.position = position;
  return stop;
}

}  // namespace

std::string GradientPointsToString(const std::vector<GradientPoint>& gradient) {
  if (gradient.empty()) return std::string();
  std::string text = "[";
  for (const GradientPoint& stop : gradient) {
    text += brevanto::ColorToMarkup(stop.colour);
    text += '-';
    // %g: six significant digits, the shortest of fixed and exponent notation.
    char number[32];
    auto result = std::to_chars(number, number + sizeof(number), static_cast<double>(stop.position),
                                std::chars_format::general, 6);
    text.append(number, result.ptr);
    text += ',';
  }
  text.back() = ']';
  return text;
}

std::vector<GradientPoint> ParseGradientPoints(const std::string& text) {
  if (text.empty()) return {};
  return ParseGradientPoints(text.data(), text.size());
}

std::vector<GradientPoint> ParseGradientPoints(const char* text, size_t length) {
  std::vector<GradientPoint> gradient;
  if (text == nullptr || length < 2 || text[0] != '[' || text[length - 1] != ']') return gradient;
  const char* const end = text + length;
  const char* p = text + 1;
  while (true) {
    const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
    const char* stopEnd = comma != nullptr ? comma : end - 1;
    if (stopEnd <= p) break;
    gradient.push_back(ReadStop(p, stopEnd));
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return gradient;
}

void ResetToDefaultGradient(std::vector<GradientPoint>& gradient) {
  gradient.clear();
  gradient.push_back(GradientPoint{0xFF000000u, 0.0f});
  gradient.push_back(GradientPoint{0xFFFFFFFFu, 1.0f});
}
