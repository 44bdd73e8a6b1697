#include "ResourceTree/NaturalCompare.h"

#include <cctype>

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Runs with a leading zero are fractions in spirit: the first differing numeral decides.
int CompareLeftAligned(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const bool da = IsDigit(*a);
    const bool db = IsDigit(*b);
    if (!da && !db) return 0;
    if (!da) return -1;
    if (!db) return 1;
    if (*a < *b) return -1;
    if (*a > *b) return 1;
  }
}

// The longer run is the larger number; at equal length the first differing numeral decides.
int CompareRightAligned(const char* a, const char* b) {
  int bias = 0;
  for (;; ++a, ++b) {
    const bool da = IsDigit(*a);
    const bool db = IsDigit(*b);
    if (!da && !db) return bias;
    if (!da) return -1;
    if (!db) return 1;
    if (bias == 0) {
      if (*a < *b) bias = -1;
      else if (*a > *b) bias = 1;
    }
  }
}

int Compare(const char* a, const char* b, bool foldCase) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    char ca = a[i];
    char cb = b[j];
    while (IsSpace(ca)) ca = a[++i];
    while (IsSpace(cb)) cb = b[++j];
    if (IsDigit(ca) && IsDigit(cb)) {
      const int result = (ca == '0' || cb == '0') ? CompareLeftAligned(a + i, b + j) : CompareRightAligned(a + i, b + j);
      if (result != 0) return result;
    }
    if (ca == '\0' && cb == '\0') return 0;
    if (foldCase) {
      ca = static_cast<char>(std::toupper(static_cast<unsigned char>(ca)));
      cb = static_cast<char>(std::toupper(static_cast<unsigned char>(cb)));
    }
    // Signed on purpose: bytes from 0x80 up sort before ASCII and before the end of a text.
    const auto sa = static_cast<signed char>(ca);
    const auto sb = static_cast<signed char>(cb);
    if (sa < sb) return -1;
    if (sa > sb) return 1;
    ++i;
    ++j;
  }
}

}  // namespace

int NaturalCompare(const char* a, const char* b) { return Compare(a, b, false); }

int NaturalCompareNoCase(const char* a, const char* b) { return Compare(a, b, true); }

int NaturalCompareNoCaseIndirect(const void* a, const void* b) {
  return NaturalCompareNoCase(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

void FixBackslashes(std::string& text) {
  std::string fixed;
  fixed.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      fixed.push_back(text[i++]);
      continue;
    }
    while (i < text.size() && text[i] == '\\') ++i;
    if (i < text.size()) fixed.push_back('/');
  }
  text.swap(fixed);
}
