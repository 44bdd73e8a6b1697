#include "TextEngine/ColorMarkup.h"

#include <cstdio>

namespace brevanto {

uint32_t ParseColorHex(const char* text) {
  unsigned int alpha = 0xFF;
  unsigned int red = 0xFF;
  unsigned int green = 0xFF;
  unsigned int blue = 0xFF;
  if (text) std::sscanf(text, "#%02X%02X%02X%02X", &alpha, &red, &green, &blue);
  return ((alpha & 0xFFu) << 24) | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}

std::string ColorToMarkup(uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X%02X", (colour >> 24) & 0xFFu, (colour >> 16) & 0xFFu,
                (colour >> 8) & 0xFFu, colour & 0xFFu);
  return text;
}

}  // namespace brevanto
