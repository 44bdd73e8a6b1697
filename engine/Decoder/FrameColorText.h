#pragma once
// Colour texts of the form "#AARRGGBB" (upper-case hexadecimal, alpha first), as the text
// engine's markup writes them. Both forward to the text engine.

#include <cstdint>
#include <string>

// A byte that is missing from the text stays 255; null text gives 0xFFFFFFFF.
uint32_t ParseColorHex(const char* text);
std::string ColorToMarkup(uint32_t colour);
