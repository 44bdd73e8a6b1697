#pragma once
// Styled text: one CharData per code point, the operations that edit such a text, and the markup
// text that stores it.
//
// Every operation is a plain function on a caller-owned vector; callers serialise access to a
// text. Positions are signed indices; the editing functions accept any position and count and
// never touch memory outside the text (see each one for how an outside position is answered).
// The markup reader, the empty-text defaults and the style of text typed into an empty text use
// the process-wide FontManager, which must be built before they are used (else fonts are null).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TextEngine/ColorMarkup.h"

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

// Every field but the code point.
bool CharDataSameStyle(const CharData& a, const CharData& b);

// ---- building and editing ----

// One character per code point with exactly these values; bold, italic and underline off.
std::vector<CharData> CharDataFromText(const std::u32string& text, ICharFont* font, uint32_t size, uint32_t color,
                                       bool outline, uint32_t outlineSize);

// Appended characters take the last character's font, size, colour and outline, but not its bold,
// italic or underline. Into an empty text they come in the default font, size and colour.
void CharDataAppendText(std::vector<CharData>& characters, const std::u32string& text);
// Inserted characters take the whole style of CharDataStyleForInsert at the position. A position
// at or past the end appends (as CharDataAppendText); one before the start inserts at the front.
void CharDataInsertText(std::vector<CharData>& characters, const std::u32string& text, int32_t position);
// Replaces the characters of [start, start + count) clipped to the text; the new ones take the
// style of the character before start (without bold, italic, underline), or of the first
// character when start is 0. An empty text erases; a count of 0 inserts at start; a start past
// the end appends.
void CharDataReplaceText(std::vector<CharData>& characters, const std::u32string& text, int32_t start, int32_t count);
// Removes [start, start + count) clipped to the text: start -1 with count 3 removes two.
void CharDataEraseRange(std::vector<CharData>& characters, int32_t start, int32_t count);

// Calls apply for every position of [start, start + count) inside the text. A negative start is
// outside the contract and is clipped to 0.
void CharDataApplyRange(std::vector<CharData>& characters, int32_t start, int32_t count,
                        const std::function<void(CharData&)>& apply);
void CharDataSetFont(std::vector<CharData>& characters, ICharFont* font, int32_t start, int32_t count);
void CharDataSetSize(std::vector<CharData>& characters, uint32_t size, int32_t start, int32_t count);
void CharDataSetColor(std::vector<CharData>& characters, uint32_t color, int32_t start, int32_t count);
void CharDataSetOutlineSize(std::vector<CharData>& characters, uint32_t outlineSize, int32_t start, int32_t count);
void CharDataSetOutline(std::vector<CharData>& characters, bool outline, int32_t start, int32_t count);
void CharDataSetBold(std::vector<CharData>& characters, bool bold, int32_t start, int32_t count);
void CharDataSetItalic(std::vector<CharData>& characters, bool italic, int32_t start, int32_t count);
void CharDataSetUnderline(std::vector<CharData>& characters, bool underline, int32_t start, int32_t count);

void CharDataSetAllFont(std::vector<CharData>& characters, ICharFont* font);
void CharDataSetAllSize(std::vector<CharData>& characters, uint32_t size);
void CharDataSetAllColor(std::vector<CharData>& characters, uint32_t color);
void CharDataSetAllOutlineSize(std::vector<CharData>& characters, uint32_t outlineSize);
void CharDataSetAllOutline(std::vector<CharData>& characters, bool outline);
void CharDataSetAllBold(std::vector<CharData>& characters, bool bold);
void CharDataSetAllItalic(std::vector<CharData>& characters, bool italic);
void CharDataSetAllUnderline(std::vector<CharData>& characters, bool underline);

// ---- reading ----

// The character that answers for a position: the first for a position <= 0, the last for one
// past the end, null for an empty text. Valid until the text changes.
const CharData* CharDataAt(const std::vector<CharData>& characters, int32_t position);
// The field of CharDataAt; for an empty text the defaults: the default font, DefaultCharSize,
// opaque white, outline size 5, switches off. A character without a font answers null.
ICharFont* CharDataGetFont(const std::vector<CharData>& characters, int32_t position);
uint32_t CharDataGetSize(const std::vector<CharData>& characters, int32_t position);
uint32_t CharDataGetColor(const std::vector<CharData>& characters, int32_t position);
uint32_t CharDataGetOutlineSize(const std::vector<CharData>& characters, int32_t position);
bool CharDataGetOutline(const std::vector<CharData>& characters, int32_t position);
bool CharDataGetBold(const std::vector<CharData>& characters, int32_t position);
bool CharDataGetItalic(const std::vector<CharData>& characters, int32_t position);
bool CharDataGetUnderline(const std::vector<CharData>& characters, int32_t position);

// The style text typed at a position takes (code point included, as the neighbour has it): the
// character before the position, the first one at or before the start, the last one past the
// end; for an empty text a default character in the default font.
CharData CharDataStyleForInsert(const std::vector<CharData>& characters, int32_t position);

// ---- code points ----

std::u32string CharDataCodepoints(const std::vector<CharData>& characters);
// Code points the encoder refuses (surrogates, above U+10FFFF) raise std::range_error.
std::string CharDataToUtf8(const std::vector<CharData>& characters);

// Strict UTF-8: malformed or cut-off sequences, overlong forms, surrogates and values above
// U+10FFFF raise std::range_error, in either direction. No byte-order mark is added or dropped.
std::u32string Utf8ToUtf32(const std::string& text);
std::u32string Utf8ToUtf32(const char* begin, const char* end);
std::string Utf32ToUtf8(const std::u32string& text);

// ---- markup ----

// The markup of a text; an empty text gives the empty string. Code points the UTF-8 encoder
// rejects raise std::range_error.
std::string CharDataToMarkup(const std::vector<CharData>& characters);
// The text of a markup. Markup that does not open with a style block ("@{" ... "}") is no text
// at all. Malformed markup never fails (unreadable parts are dropped); invalid UTF-8 raises
// std::range_error.
std::vector<CharData> MarkupToCharData(const std::string& markup);
std::vector<CharData> MarkupToCharDataN(const char* markup, int32_t length);

}  // namespace brevanto
