#pragma once
// One styled character of rich text, and the markup text that stores a list of them.
//
// Only what the title settings need is here so far: the record, and the markup reader and
// writer. Both use the process-wide FontManager, which must be built before markup is read.

#include <cstdint>
#include <string>
#include <vector>

namespace brevanto {

class ICharFont;

// The character size a text starts with.
constexpr uint32_t DefaultCharSize = 200;

struct CharData {
  uint32_t codepoint = 0;
  ICharFont* font = nullptr;  // not owned (the font manager's); null when none was chosen
  uint32_t size = DefaultCharSize;
  uint32_t color = 0xFFFFFFFFu;  // AARRGGBB
  uint32_t outlineSize = 5;
  bool outline = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;

  bool operator==(const CharData& other) const = default;
};

// The markup of a text; an empty text gives the empty string. Code points the UTF-8 encoder
// rejects raise std::range_error.
std::string CharDataToMarkup(const std::vector<CharData>& characters);
// The text of a markup. Markup that does not open with a style block ("@{" ... "}") is no text
// at all. Malformed markup never fails (unreadable parts are dropped); invalid UTF-8 raises
// std::range_error.
std::vector<CharData> MarkupToCharData(const std::string& markup);
std::vector<CharData> MarkupToCharDataN(const char* markup, int32_t length);

}  // namespace brevanto
