#include "TextEngine/ColorMarkup.h"

#include <cstdio>

namespace brevanto {

namespace {

// The components of a colour text in the order they are written; scanning stops at the first
// pair it cannot read, which keeps FF from there on.
struct ColorPairs {
  unsigned int first = 0xFF, second = 0xFF, third = 0xFF, fourth = 0xFF;
};

ColorPairs ScanColorPairs(const char* text) {
  ColorPairs p;
  if (text != nullptr) std::sscanf(text, "#%02X%02X%02X%02X", &p.first, &p.second, &p.third, &p.fourth);
  // A scan field takes a sign ("-1" reads as 0xFFFFFFFF): keep each component to its byte.
  p.first &= 0xFFu, p.second &= 0xFFu, p.third &= 0xFFu, p.fourth &= 0xFFu;
  return p;
}

std::string FormatColorPairs(uint32_t first, uint32_t second, uint32_t third, uint32_t fourth) {
  char text[32];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X%02X", first & 0xFFu, second & 0xFFu, third & 0xFFu,
                fourth & 0xFFu);
  return text;
}

}  // namespace

std::string ColorToMarkup(uint32_t colour) {
  return FormatColorPairs(colour >> 24, colour >> 16, colour >> 8, colour);
}

uint32_t ParseColorHex(const char* text) {
  const ColorPairs p = ScanColorPairs(text);
  return PackARGB(p.first, p.second, p.third, p.fourth);
}

uint32_t ParseColorHex(const std::string& text) { return ParseColorHex(text.c_str()); }

std::string ColorToHexRGBA(uint32_t colour) {
  return FormatColorPairs(colour >> 16, colour >> 8, colour, colour >> 24);
}

uint32_t ParseColorHexRGBA(const char* text) {
  const ColorPairs p = ScanColorPairs(text);
  return PackARGB(p.fourth, p.first, p.second, p.third);
}

uint32_t ParseColorHexRGBA(const std::string& text) { return ParseColorHexRGBA(text.c_str()); }

}  // namespace brevanto
