// Editing and reading a styled text. Positions and counts come from callers as signed values;
// every range is worked out in 64 bits and clipped to the text before anything is touched.
#include "TextEngine/CharData.h"

#include <algorithm>

#include "Base/StringUtils.h"
#include "TextEngine/FontManager.h"

namespace brevanto {

namespace {

// The UTF conversions at the end of the file copy std::wstring and std::u32string element by
// element. With a 16-bit wchar_t a code point above 0xFFFF would take two elements and count as
// two characters, so such a platform stops the build here.
static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide strings hold one code point per element here");

// [first, last) of start and count clipped to a text of the given size.
struct ClippedRange {
  size_t first = 0;
  size_t last = 0;
};

// Places asked for before the text still use up count: size 5, start -2, count 4 gives first 0 and
// last 2. A negative count pulls last down to first. The result keeps first <= last <= size, so
// both serve as iterator offsets.
ClippedRange ClipRange(size_t size, int32_t start, int32_t count) {
  const int64_t length = static_cast<int64_t>(size);
  const int64_t first = std::clamp<int64_t>(start, 0, length);
  const int64_t last = std::clamp<int64_t>(int64_t{start} + count, first, length);
  return {static_cast<size_t>(first), static_cast<size_t>(last)};
}

// style must not refer into characters: the reserve can reallocate and leave the reference
// dangling.
void AppendInStyleOf(std::vector<CharData>& characters, const std::u32string& text, const CharData& style) {
  characters.reserve(characters.size() + text.size());
  for (char32_t c : text) {
    CharData added;
    added.codepoint = c;
    added.font = style.font;
    added.size = style.size;
    added.color = style.color;
    added.outline = style.outline;
    added.outlineSize = style.outlineSize;
    characters.push_back(added);
  }
}

// Field is deduced from both the member pointer and empty, so their types must match exactly; the
// outline size therefore falls back to 5u and not 5. The fallback is used for an empty text only,
// as CharDataAt answers other positions with the nearest character.
template <typename Field>
Field FieldAt(const std::vector<CharData>& characters, int32_t position, Field CharData::*field, Field empty) {
  const CharData* c = CharDataAt(characters, position);
  return c != nullptr ? c->*field : empty;
}

template <typename Field>
void SetAll(std::vector<CharData>& characters, Field CharData::*field, Field value) {
  for (CharData& c : characters) c.*field = value;
}

template <typename Field>
void SetRange(std::vector<CharData>& characters, Field CharData::*field, Field value, int32_t start, int32_t count) {
  CharDataApplyRange(characters, start, count, [field, value](CharData& c) { c.*field = value; });
}

}  // namespace

// Fonts are compared by pointer, so two font objects made from the same file count as different
// styles. The code point takes no part.
bool CharDataSameStyle(const CharData& a, const CharData& b) {
  return a.font == b.font && a.size == b.size && a.color == b.color && a.outline == b.outline &&
         a.outlineSize == b.outlineSize && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline;
}

std::vector<CharData> CharDataFromText(const std::u32string& text, ICharFont* font, uint32_t size, uint32_t color,
                                       bool outline, uint32_t outlineSize) {
  CharData style;
  style.font = font;
  style.size = size;
  style.color = color;
  style.outline = outline;
  style.outlineSize = outlineSize;
  std::vector<CharData> characters;
  AppendInStyleOf(characters, text, style);
  return characters;
}

void CharDataAppendText(std::vector<CharData>& characters, const std::u32string& text) {
  if (text.empty()) return;
  if (characters.empty()) {
    // These are the values the getters below return for an empty text, so what a caller reads
    // before the first text is added is what that text gets. Change them together.
    characters = CharDataFromText(text, FontManager::Instance().DefaultFont(), DefaultCharSize, 0xFFFFFFFFu, false, 5);
    return;
  }
  const CharData last = characters.back();  // push_back may move the vector
  AppendInStyleOf(characters, text, last);
}

void CharDataInsertText(std::vector<CharData>& characters, const std::u32string& text, int32_t position) {
  if (text.empty()) return;
  // Comparing in int64_t keeps a negative position negative; converted to size_t, -1 would become
  // a huge number and land at the end instead of the start.
  if (characters.empty() || position >= static_cast<int64_t>(characters.size())) {
    CharDataAppendText(characters, text);
    return;
  }
  position = std::max(position, 0);
  CharData style = CharDataStyleForInsert(characters, position);
  // insert fills the gap with whole copies of style, code point included, and returns the first
  // new element, which is valid even after a reallocation. The loop then overwrites just the code
  // points.
  const auto at = characters.insert(characters.begin() + position, text.size(), style);
  for (size_t i = 0; i < text.size(); ++i) at[static_cast<ptrdiff_t>(i)].codepoint = text[i];
}

// Empty text turns this into an erase, a count of zero or less into an insert, a start at or past
// the end into an append. Otherwise head, new text and tail are joined: "abcdef" with start 1,
// count 3 and "XY" keeps "a" and the tail "ef", giving "aXYef".
void CharDataReplaceText(std::vector<CharData>& characters, const std::u32string& text, int32_t start, int32_t count) {
  if (text.empty()) {
    CharDataEraseRange(characters, start, count);
    return;
  }
  if (count <= 0) {
    CharDataInsertText(characters, text, start);
    return;
  }
  if (start >= static_cast<int64_t>(characters.size())) {
    CharDataAppendText(characters, text);
    return;
  }
  // A range that begins before the text is cut to it, as an erase cuts it.
  const ClippedRange range = ClipRange(characters.size(), start, count);
  // Must be read before the resize below: for a range starting at 0 the style comes from the first
  // character, which the resize removes.
  const CharData style = CharDataStyleForInsert(characters, static_cast<int32_t>(range.first));
  const std::vector<CharData> tail(characters.begin() + static_cast<ptrdiff_t>(range.last), characters.end());
  characters.resize(range.first);
  // With nothing left in front, CharDataAppendText would fall back to the default style, so the
  // saved one is passed on. Otherwise the last kept character is the one style was copied from,
  // and appending continues it.
  if (characters.empty()) {
    characters = CharDataFromText(text, style.font, style.size, style.color, style.outline, style.outlineSize);
  } else {
    CharDataAppendText(characters, text);
  }
  characters.insert(characters.end(), tail.begin(), tail.end());
}

void CharDataEraseRange(std::vector<CharData>& characters, int32_t start, int32_t count) {
  if (characters.empty() || count <= 0 || start >= static_cast<int64_t>(characters.size())) return;
  const ClippedRange range = ClipRange(characters.size(), start, count);
  characters.erase(characters.begin() + static_cast<ptrdiff_t>(range.first),
                   characters.begin() + static_cast<ptrdiff_t>(range.last));
}

// The range is fixed before the loop, so apply may change a character but must not add or remove
// any. It is called in text order, and not at all for an empty range.
void CharDataApplyRange(std::vector<CharData>& characters, int32_t start, int32_t count,
                        const std::function<void(CharData&)>& apply) {
  const ClippedRange range = ClipRange(characters.size(), start, count);
  for (size_t i = range.first; i < range.last; ++i) apply(characters[i]);
}

void CharDataSetFont(std::vector<CharData>& characters, ICharFont* font, int32_t start, int32_t count) {
  SetRange(characters, &CharData::font, font, start, count);
}
void CharDataSetSize(std::vector<CharData>& characters, uint32_t size, int32_t start, int32_t count) {
  SetRange(characters, &CharData::size, size, start, count);
}
void CharDataSetColor(std::vector<CharData>& characters, uint32_t color, int32_t start, int32_t count) {
  SetRange(characters, &CharData::color, color, start, count);
}
void CharDataSetOutlineSize(std::vector<CharData>& characters, uint32_t outlineSize, int32_t start, int32_t count) {
  SetRange(characters, &CharData::outlineSize, outlineSize, start, count);
}
void CharDataSetOutline(std::vector<CharData>& characters, bool outline, int32_t start, int32_t count) {
  SetRange(characters, &CharData::outline, outline, start, count);
}
void CharDataSetBold(std::vector<CharData>& characters, bool bold, int32_t start, int32_t count) {
  SetRange(characters, &CharData::bold, bold, start, count);
}
void CharDataSetItalic(std::vector<CharData>& characters, bool italic, int32_t start, int32_t count) {
  SetRange(characters, &CharData::italic, italic, start, count);
}
void CharDataSetUnderline(std::vector<CharData>& characters, bool underline, int32_t start, int32_t count) {
  SetRange(characters, &CharData::underline, underline, start, count);
}

// Style lives in the characters themselves, so on an empty text these setters have no effect and
// text appended later still gets the defaults.
void CharDataSetAllFont(std::vector<CharData>& characters, ICharFont* font) { SetAll(characters, &CharData::font, font); }
void CharDataSetAllSize(std::vector<CharData>& characters, uint32_t size) { SetAll(characters, &CharData::size, size); }
void CharDataSetAllColor(std::vector<CharData>& characters, uint32_t color) {
  SetAll(characters, &CharData::color, color);
}
void CharDataSetAllOutlineSize(std::vector<CharData>& characters, uint32_t outlineSize) {
  SetAll(characters, &CharData::outlineSize, outlineSize);
}
void CharDataSetAllOutline(std::vector<CharData>& characters, bool outline) {
  SetAll(characters, &CharData::outline, outline);
}
void CharDataSetAllBold(std::vector<CharData>& characters, bool bold) { SetAll(characters, &CharData::bold, bold); }
void CharDataSetAllItalic(std::vector<CharData>& characters, bool italic) {
  SetAll(characters, &CharData::italic, italic);
}
void CharDataSetAllUnderline(std::vector<CharData>& characters, bool underline) {
  SetAll(characters, &CharData::underline, underline);
}

// Positions outside the text give the nearest character: in a text of 3, -4 gives the first and 7
// the last. Null means the text is empty. The pointer goes into the vector, so do not keep it
// across an edit.
const CharData* CharDataAt(const std::vector<CharData>& characters, int32_t position) {
  if (characters.empty()) return nullptr;
  if (position <= 0) return &characters.front();
  if (position < static_cast<int64_t>(characters.size())) return &characters[static_cast<size_t>(position)];
  return &characters.back();
}

// Not built on FieldAt, whose fallback is an argument and would make every call ask the
// FontManager; here it is asked for an empty text only.
ICharFont* CharDataGetFont(const std::vector<CharData>& characters, int32_t position) {
  const CharData* c = CharDataAt(characters, position);
  return c != nullptr ? c->font : FontManager::Instance().DefaultFont();
}
uint32_t CharDataGetSize(const std::vector<CharData>& characters, int32_t position) {
  return FieldAt(characters, position, &CharData::size, DefaultCharSize);
}
uint32_t CharDataGetColor(const std::vector<CharData>& characters, int32_t position) {
  return FieldAt(characters, position, &CharData::color, 0xFFFFFFFFu);
}
uint32_t CharDataGetOutlineSize(const std::vector<CharData>& characters, int32_t position) {
  return FieldAt(characters, position, &CharData::outlineSize, 5u);
}
bool CharDataGetOutline(const std::vector<CharData>& characters, int32_t position) {
  return FieldAt(characters, position, &CharData::outline, false);
}
bool CharDataGetBold(const std::vector<CharData>& characters, int32_t position) {
  return FieldAt(characters, position, &CharData::bold, false);
}
bool CharDataGetItalic(const std::vector<CharData>& characters, int32_t position) {
  return FieldAt(characters, position, &CharData::italic, false);
}
bool CharDataGetUnderline(const std::vector<CharData>& characters, int32_t position) {
  return FieldAt(characters, position, &CharData::underline, false);
}

// Returns a whole character, code point included, so the caller has to put its own code point in.
// Position 0 has nothing before it and takes the first character's style.
CharData CharDataStyleForInsert(const std::vector<CharData>& characters, int32_t position) {
  if (characters.empty()) {
    CharData style;
    style.font = FontManager::Instance().DefaultFont();
    return style;
  }
  // The character before the insertion point; CharDataAt answers the ends.
  return *CharDataAt(characters, position <= 0 ? 0 : position - 1);
}

std::u32string CharDataCodepoints(const std::vector<CharData>& characters) {
  std::u32string text;
  text.reserve(characters.size());
  for (const CharData& c : characters) text.push_back(c.codepoint);
  return text;
}

std::string CharDataToUtf8(const std::vector<CharData>& characters) {
  return Utf32ToUtf8(CharDataCodepoints(characters));
}

// The engine's strict converter: libstdc++'s codecvt lets encoded surrogates through.
std::u32string Utf8ToUtf32(const char* begin, const char* end) {
  // Tested before the subtraction, since a negative difference cast to size_t would turn into a
  // huge length.
  if (begin == nullptr || end <= begin) return std::u32string();
  const std::wstring wide = Utf8ToWide(begin, static_cast<size_t>(end - begin));
  return std::u32string(wide.begin(), wide.end());
}

std::u32string Utf8ToUtf32(const std::string& text) { return Utf8ToUtf32(text.data(), text.data() + text.size()); }

std::string Utf32ToUtf8(const std::u32string& text) { return WideToUtf8(std::wstring(text.begin(), text.end())); }

}  // namespace brevanto
