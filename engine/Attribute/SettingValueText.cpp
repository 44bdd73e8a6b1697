/*
 * Writes numbers with std::to_chars and reads them with std::from_chars, so the process locale
 * plays no part. For reading, a Scanner steps over the text, directly or through ScanFloats and
 * ScanInts, and composite types judge success by how many numbers were read. For writing,
 * composite types join Fixed or Integer pieces with the separators their readers expect, so a text
 * can be read back to six decimals. JsonToString goes from JSON through a typed value to the same
 * text.
 */
#include "Attribute/SettingValueText.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "plugin_base/SettingValueType.h"

namespace {

// "%f" of a double: fixed notation, six decimals, never cut short, independent of the locale.
std::string Fixed(double value) {
  // The largest double has 309 digits before the point; with a sign, the point and six decimals
  // that makes 317 characters, so 400 is enough and the result needs no error check.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

template <typename I>
std::string Integer(I value) {
  // The longest 64-bit values, such as -9223372036854775808, take 20 characters.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

// A scanf-like reader over one text: numbers skip leading white space (as scanf does), a
// literal must be the very next character. A failed step leaves the position alone.
class Scanner {
 public:
  // Only pointers into text are kept, so the string must outlive the scanner.
  explicit Scanner(const std::string& text) : pos_(text.data()), end_(text.data() + text.size()) {}

  // Reads the longest decimal number at the position and leaves the rest for the next step.
  // Hexadecimal is not recognised, which the "x" separator relies on: "0x5" reads as 0, then "x",
  // then 5.
  template <typename F>
  bool ReadFloat(F& out) {
    const char* p = SkipSpace();
    // std::from_chars takes a minus but no plus, so the plus is stepped over here. A second sign
    // must be refused by hand, or "+-1" would read as -1.
    if (p != end_ && *p == '+') {
      ++p;
      if (p != end_ && (*p == '-' || *p == '+')) return false;
    }
    F value{};
    auto result = std::from_chars(p, end_, value, std::chars_format::general);
    // Both out and pos_ are still untouched here, which keeps a failed read free of side effects.
    if (result.ec == std::errc::invalid_argument) return false;
    // Out of range: scanf gives the infinity or the tiny value; from_chars leaves it to us.
    if (result.ec == std::errc::result_out_of_range) value = OutOfRange<F>(p, result.ptr);
    out = value;
    pos_ = result.ptr;
    return true;
  }

  // Stops at the first character that is not a digit: "12.5" gives 12 and leaves ".5". A number
  // too large for long long fails, unlike in ReadFloat, where it becomes a substitute value.
  bool ReadSigned(long long& out) {
    const char* p = SkipSpace();
    if (p != end_ && *p == '+') {
      ++p;
      if (p != end_ && (*p == '-' || *p == '+')) return false;
    }
    long long value = 0;
    auto result = std::from_chars(p, end_, value);
    if (result.ec != std::errc()) return false;
    out = value;
    pos_ = result.ptr;
    return true;
  }

  // As strtoull: an optional sign, a minus wraps the magnitude.
  bool ReadUnsigned(unsigned long long& out) {
    const char* p = SkipSpace();
    bool negative = false;
    // The sign is taken off first because std::from_chars accepts no minus for unsigned types; a
    // second sign then fails as no number.
    if (p != end_ && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    unsigned long long value = 0;
    auto result = std::from_chars(p, end_, value);
    if (result.ec != std::errc()) return false;
    // Subtracting from zero wraps modulo 2 to the 64th: "-1" gives 18446744073709551615.
    out = negative ? 0ull - value : value;
    pos_ = result.ptr;
    return true;
  }

  // White space is not skipped before a literal, though it is before a number: "1, 2" reads fully
  // as a pair, while "1 ,2" stops after the 1.
  bool Expect(char c) {
    if (pos_ == end_ || *pos_ != c) return false;
    ++pos_;
    return true;
  }

 private:
  const char* SkipSpace() const {
    const char* p = pos_;
    while (p != end_ && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')) ++p;
    return p;
  }

  template <typename F>
  static F OutOfRange(const char* begin, const char* end) {
    // The exponent decides: a large one overflows, a small one underflows.
    bool negative = begin != end && *begin == '-';
    for (const char* p = begin; p != end; ++p) {
      if (*p == 'e' || *p == 'E') {
        // For "-1e-999" the minus after the e means underflow and the leading one gives -0;
        // "1e999" leaves the loop and gives infinity.
        if (p + 1 != end && p[1] == '-') return negative ? -F(0) : F(0);
        break;
      }
    }
    return negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
  }

  const char* pos_;
  const char* end_;
};

// Reads numbers separated by the given literals ("x", ","), as a scanf format of that shape
// would; returns how many numbers were read.
template <typename F, size_t N>
int ScanFloats(const std::string& text, F (&out)[N], const char* separators) {
  Scanner scanner(text);
  int count = 0;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0 && !scanner.Expect(separators[i - 1])) break;
    if (!scanner.ReadFloat(out[i])) break;
    ++count;
  }
  return count;
}

// The same walk as ScanFloats, with whole numbers: "1.5,2" counts 1, because the point is not the
// expected separator.
template <size_t N>
int ScanInts(const std::string& text, long long (&out)[N], const char* separators) {
  Scanner scanner(text);
  int count = 0;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0 && !scanner.Expect(separators[i - 1])) break;
    if (!scanner.ReadSigned(out[i])) break;
    ++count;
  }
  return count;
}

// "%d" keeps a number that fits an int; a longer one counts as not read.
bool ScanInt(const std::string& text, int& out) {
  long long value = 0;
  Scanner scanner(text);
  if (!scanner.ReadSigned(value)) return false;
  // The range is checked before out is written, so "3000000000" fails and leaves out as it was
  // with a 32-bit int.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(value);
  return true;
}

// Going through unsigned makes negative numbers wrap: 300 gives 44 and -1 gives 255.
uint8_t Low8(long long v) { return static_cast<uint8_t>(static_cast<unsigned long long>(v) & 0xFFu); }

}  // namespace

std::string ToString(bool value) { return value ? "true" : "false"; }
std::string ToString(char value) { return Integer(static_cast<int>(value)); }
std::string ToString(int value) { return Integer(value); }
std::string ToString(long long value) { return Integer(value); }
std::string ToString(unsigned char value) { return Integer(static_cast<unsigned>(value)); }
std::string ToString(unsigned int value) { return Integer(value); }
std::string ToString(unsigned long long value) { return Integer(value); }
std::string ToString(float value) { return Fixed(value); }
std::string ToString(double value) { return Fixed(value); }
std::string ToString(const std::string& value) { return value; }
std::string ToString(const ValueKey& value) { return Fixed(value.Value()); }
std::string ToString(const PairF& value) { return Fixed(value.x.Value()) + "," + Fixed(value.y.Value()); }

std::string ToString(const ColorValue& value) {
  std::string text = Integer(static_cast<int>(value.r)) + "," + Integer(static_cast<int>(value.g)) + "," +
                     Integer(static_cast<int>(value.b));
  // The fourth number appears only when ha is set, since the reader derives ha from its presence.
  if (value.ha) text += "," + Integer(static_cast<int>(value.a));
  return text;
}

std::string ToString(const PixPos& value) { return Fixed(value.x) + "x" + Fixed(value.y); }
std::string ToString(const PixSize& value) {
  // The third number is written even when keep is true, so the reader restores the flag either
  // way.
  return Fixed(value.w) + "x" + Fixed(value.h) + "x" + (value.keep ? "1" : "0");
}
std::string ToString(const PixRect& value) {
  return Fixed(value.x) + "x" + Fixed(value.y) + "," + Fixed(value.w) + "x" + Fixed(value.h);
}
std::string ToString(const Range& value) { return Fixed(value.start) + "x" + Fixed(value.stop); }
std::string ToString(const HHMMSS& value) {
  return Integer(value.hh) + "," + Integer(value.mm) + "," + Integer(value.ss);
}
std::string ToString(const Scale& value) { return Fixed(value.scalex) + "x" + Fixed(value.scaley); }
std::string ToString(const Angle& value) { return Fixed(value.angle); }
std::string ToString(const Offset& value) { return Fixed(value.dist) + "x" + Fixed(value.angle); }

bool FromString(bool& value, const std::string& text) {
  if (text.empty()) {
    value = false;
    return false;
  }
  // The whole text must match, so "yesterday" is not "yes". Only A to Z are folded, so word has to
  // be given in lower case.
  auto equalsIgnoringCase = [&text](const char* word) {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
      if (i >= text.size()) return false;
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return i == text.size();
  };
  // Just the first character is tested for the digit: "1abc" is true and "01" is false, and both
  // report success.
  value = equalsIgnoringCase("true") || equalsIgnoringCase("yes") || text[0] == '1';
  return true;
}

bool FromString(char& value, const std::string& text) {
  long long number = 0;
  Scanner scanner(text);
  // Text without a readable number counts as 0 and still succeeds. A letter is not taken as its
  // character code: "A" gives 0.
  if (!scanner.ReadSigned(number)) number = 0;
  value = static_cast<char>(Low8(number));
  return true;
}

bool FromString(int& value, const std::string& text) { return ScanInt(text, value); }

bool FromString(long long& value, const std::string& text) {
  Scanner scanner(text);
  return scanner.ReadSigned(value);
}

bool FromString(unsigned char& value, const std::string& text) {
  unsigned long long number = 0;
  Scanner scanner(text);
  const bool read = scanner.ReadUnsigned(number);
  // The value is assigned even on failure, as 0. A number beyond a byte is cut, not refused: "256"
  // gives 0 and returns true.
  value = static_cast<unsigned char>((read ? number : 0ull) & 0xFFu);
  return read;
}

bool FromString(unsigned int& value, const std::string& text) {
  unsigned long long number = 0;
  Scanner scanner(text);
  if (!scanner.ReadUnsigned(number)) return false;
  // Only the low 32 bits are kept, so "-1" gives 4294967295 and "4294967296" gives 0, both
  // reported as read.
  value = static_cast<unsigned int>(number & 0xFFFFFFFFull);
  return true;
}

bool FromString(unsigned long long& value, const std::string& text) {
  Scanner scanner(text);
  return scanner.ReadUnsigned(value);
}

bool FromString(float& value, const std::string& text) {
  Scanner scanner(text);
  return scanner.ReadFloat(value);
}

bool FromString(double& value, const std::string& text) {
  Scanner scanner(text);
  return scanner.ReadFloat(value);
}

bool FromString(std::string& value, const std::string& text) {
  value = text;
  return true;
}

bool FromString(ValueKey& value, const std::string& text) {
  double numbers[1] = {0.0};
  // With a single number no separator is ever looked up, so the empty list is enough.
  const int count = ScanFloats(text, numbers, "");
  value.SetValue(numbers[0]);
  return count == 1;
}

// The zeros are assigned whatever the count: "1.5" sets x to 1.5 and y to 0, then returns false.
bool FromString(PairF& value, const std::string& text) {
  double numbers[2] = {0.0, 0.0};
  const int count = ScanFloats(text, numbers, ",");
  value.x.SetValue(numbers[0]);
  value.y.SetValue(numbers[1]);
  return count == 2;
}

bool FromString(ColorValue& value, const std::string& text) {
  // Without a fourth number the alpha is not in use (ha false): its users draw the colour opaque.
  long long numbers[4] = {0, 0, 0, 0};
  const int count = ScanInts(text, numbers, ",,,");
  value.r = Low8(numbers[0]);
  value.g = Low8(numbers[1]);
  value.b = Low8(numbers[2]);
  value.a = Low8(numbers[3]);
  // Exactly four numbers switch alpha on: "255,0,16,128" sets ha, "255,0,16" does not, and both
  // succeed.
  value.ha = count == 4;
  return count == 3 || count == 4;
}

bool FromString(PixPos& value, const std::string& text) {
  float numbers[2] = {0.0f, 0.0f};
  const int count = ScanFloats(text, numbers, "x");
  value.x = numbers[0];
  value.y = numbers[1];
  return count == 2;
}

bool FromString(PixSize& value, const std::string& text) {
  float numbers[3] = {0.0f, 0.0f, 0.0f};
  const int count = ScanFloats(text, numbers, "xx");
  value.w = numbers[0];
  value.h = numbers[1];
  // keep is cleared only by a third number that was read and is zero. "1920x1080" and
  // "1920x1080x1" set it, "1920x1080x0" clears it, and a failed read sets it too.
  value.keep = !(count == 3 && numbers[2] == 0.0f);
  return count == 2 || count == 3;
}

bool FromString(PixRect& value, const std::string& text) {
  float numbers[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The comma parts position from size: "10x20,300x200" gives x 10, y 20, w 300 and h 200.
  const int count = ScanFloats(text, numbers, "x,x");
  value.x = numbers[0];
  value.y = numbers[1];
  value.w = numbers[2];
  value.h = numbers[3];
  return count == 4;
}

// Order is not checked: "5x2" is accepted with start above stop.
bool FromString(Range& value, const std::string& text) {
  double numbers[2] = {0.0, 0.0};
  const int count = ScanFloats(text, numbers, "x");
  value.start = numbers[0];
  value.stop = numbers[1];
  return count == 2;
}

bool FromString(HHMMSS& value, const std::string& text) {
  long long numbers[3] = {0, 0, 0};
  const int count = ScanInts(text, numbers, ",,");
  // The parts are stored without carrying or a clock range check: "1,75,0" keeps 75 in mm.
  value.hh = static_cast<int32_t>(numbers[0]);
  value.mm = static_cast<int32_t>(numbers[1]);
  value.ss = static_cast<int32_t>(numbers[2]);
  return count == 3;
}

bool FromString(Scale& value, const std::string& text) {
  // The array starts from the current fields, not zeros, so "2" changes scalex alone and still
  // returns false.
  float numbers[2] = {value.scalex, value.scaley};
  const int count = ScanFloats(text, numbers, "x");
  value.scalex = numbers[0];
  value.scaley = numbers[1];
  return count == 2;
}

bool FromString(Angle& value, const std::string& text) {
  Scanner scanner(text);
  // ReadFloat writes its target only on success, so the field itself can be passed.
  return scanner.ReadFloat(value.angle);
}

bool FromString(Offset& value, const std::string& text) {
  // Seeded from the current fields as for Scale; the order is dist, then angle.
  float numbers[2] = {value.dist, value.angle};
  const int count = ScanFloats(text, numbers, "x");
  value.dist = numbers[0];
  value.angle = numbers[1];
  return count == 2;
}

// Callers must tell nullopt, a refusal, from the empty text, which an unknown code gives and an
// empty string value gives as well.
std::optional<std::string> JsonToString(int valueType, const rapidjson::Value& json) {
  switch (valueType) {
    case SETTING_VALUE_BOOL: return JsonToStringHelper<bool>(json);
    case SETTING_VALUE_CHAR: return JsonToStringHelper<char>(json);
    case SETTING_VALUE_INT: return JsonToStringHelper<int>(json);
    case SETTING_VALUE_INT64: return JsonToStringHelper<long long>(json);
    case SETTING_VALUE_UCHAR: return JsonToStringHelper<unsigned char>(json);
    case SETTING_VALUE_UINT: return JsonToStringHelper<unsigned int>(json);
    case SETTING_VALUE_UINT64: return JsonToStringHelper<unsigned long long>(json);
    case SETTING_VALUE_FLOAT: return JsonToStringHelper<float>(json);
    case SETTING_VALUE_DOUBLE: return JsonToStringHelper<double>(json);
    case SETTING_VALUE_STRING: return JsonToStringHelper<std::string>(json);
    case SETTING_VALUE_VALUEKEY: return JsonToStringHelper<ValueKey>(json);
    case SETTING_VALUE_PAIRF: return JsonToStringHelper<PairF>(json);
    case SETTING_VALUE_INTARRAY:
    case SETTING_VALUE_FLOATARRAY:
    case SETTING_VALUE_BINARYDATA:
    // These types have deleted ToString overloads, so the helper could not be instantiated for
    // them.
    case SETTING_VALUE_RESOURCE: return std::nullopt;
    case SETTING_VALUE_COLOR: return JsonToStringHelper<ColorValue>(json);
    case SETTING_VALUE_PIXPOS: return JsonToStringHelper<PixPos>(json);
    case SETTING_VALUE_PIXSIZE: return JsonToStringHelper<PixSize>(json);
    case SETTING_VALUE_PIXRECT: return JsonToStringHelper<PixRect>(json);
    case SETTING_VALUE_RANGE: return JsonToStringHelper<Range>(json);
    case SETTING_VALUE_HHMMSS: return JsonToStringHelper<HHMMSS>(json);
    case SETTING_VALUE_SCALE: return JsonToStringHelper<Scale>(json);
    case SETTING_VALUE_ANGLE: return JsonToStringHelper<Angle>(json);
    case SETTING_VALUE_OFFSET: return JsonToStringHelper<Offset>(json);
    default: return std::string();
  }
}
