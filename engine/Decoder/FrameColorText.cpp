/*
 * Passes both conversions straight on to the brevanto functions of the same names.
 */
#include "Decoder/FrameColorText.h"

#include "TextEngine/ColorMarkup.h"

uint32_t ParseColorHex(const char* text) { return brevanto::ParseColorHex(text); }

std::string ColorToMarkup(uint32_t colour) { return brevanto::ColorToMarkup(colour); }
