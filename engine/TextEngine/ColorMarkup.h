#pragma once
// The colours of styled text: a 32-bit value with alpha in the high byte (AARRGGBB), and its two
// text forms, "#" and four upper-case hexadecimal pairs. The markup form, which every stored text
// uses, puts the pairs in the order alpha, red, green, blue; the RGBA form in the order red, green,
// blue, alpha.

#include <cstdint>
#include <string>

namespace brevanto {

constexpr uint32_t PackARGB(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

// Always nine characters, "#AARRGGBB".
std::string ColorToMarkup(uint32_t colour);
// Reads up to four pairs after a "#"; a pair that is not there (and every pair after it) counts
// as FF, so null text or text without the "#" gives 0xFFFFFFFF.
uint32_t ParseColorHex(const char* text);
uint32_t ParseColorHex(const std::string& text);

// The same in the order red, green, blue, alpha: "#RRGGBBAA".
std::string ColorToHexRGBA(uint32_t colour);
uint32_t ParseColorHexRGBA(const char* text);
uint32_t ParseColorHexRGBA(const std::string& text);

}  // namespace brevanto
