#pragma once
// The markup's colour form "#AARRGGBB": alpha, red, green and blue as upper-case hexadecimal
// pairs, alpha in the high byte of the packed value.

#include <cstdint>
#include <string>

namespace brevanto {

// Reads up to four pairs; a pair that is not there counts as FF, and null text gives
// 0xFFFFFFFF.
uint32_t ParseColorHex(const char* text);
std::string ColorToMarkup(uint32_t colour);

}  // namespace brevanto
