#include "TextEngine/CharData.h"

#include <cstring>

#include "Base/BVException.h"

namespace brevanto {

std::string CharDataToMarkup(const std::vector<CharData>& characters) {
  if (characters.empty()) return std::string();
  // Every style block names the characters' font.
  throw BVException("rich-text markup needs the font manager, which is not available yet", "CharDataToMarkup",
                    __FILE__, __LINE__);
}

std::vector<CharData> MarkupToCharData(const std::string& markup) {
  return MarkupToCharDataN(markup.data(), static_cast<int32_t>(markup.size()));
}

std::vector<CharData> MarkupToCharDataN(const char* markup, int32_t length) {
  if (markup == nullptr || length < 3) return {};
  if (markup[0] != '@' || markup[1] != '{') return {};
  if (std::memchr(markup + 2, '}', static_cast<size_t>(length - 2)) == nullptr) return {};
  // Characters take the default font when their markup names none.
  throw BVException("rich-text markup needs the font manager, which is not available yet", "MarkupToCharDataN",
                    __FILE__, __LINE__);
}

}  // namespace brevanto
