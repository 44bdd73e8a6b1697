// The text engine's markup: colour values and the character runs of a marked-up string.
#include <stdexcept>
#include <string>

#include "FuzzTarget.h"
#include "TextEngine/CharData.h"
#include "TextEngine/ColorMarkup.h"

ZENTIQ_FUZZ_TARGET(color_markup) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Colour values are read from NUL-terminated text.
  brevanto::ColorToMarkup(brevanto::ParseColorHex(text.c_str()));
  brevanto::ColorToHexRGBA(brevanto::ParseColorHexRGBA(text.c_str()));
  // Invalid UTF-8 is refused with std::range_error, as the markup reader promises; callers that
  // read markup from files must catch it.
  try {
    brevanto::MarkupToCharData(text);
  } catch (const std::range_error&) {
  }
  try {
    brevanto::MarkupToCharDataN(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  } catch (const std::range_error&) {
  }
  return 0;
}
