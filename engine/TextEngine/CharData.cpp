/*
 * Stores styled text as markup and reads it back. The writer opens with a full style block and
 * afterwards writes a block just where the style changes, holding the changed fields. The reader
 * keeps one running style, lets each block modify it and stamps it on the characters that follow.
 * Both sides share MarkupStyle, so a new style field has to be added to the comparison, to both
 * writers and to the tag reader.
 */
#include "TextEngine/CharData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TextEngine/FontManager.h"

namespace brevanto {

namespace {

// The running style while markup is written or read.
struct MarkupStyle {
  // Stays null until a font tag is read; MarkupToCharDataN then gives the characters the default
  // font.
  ICharFont* font = nullptr;
  uint32_t size = DefaultCharSize;
  uint32_t color = 0xFFFFFFFFu;
  // CharDataStyleFull leaves out an outline size of 5 and switches that are off, relying on these
  // starting values when the markup is read. Changing one here changes the meaning of stored
  // texts.
  uint32_t outlineSize = 5;
  bool outline = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

MarkupStyle StyleOf(const CharData& c) {
  // Filled by position: the order must follow MarkupStyle's members, since several neighbours
  // share a type and a swap would still compile.
  return {c.font, c.size, c.color, c.outlineSize, c.outline, c.bold, c.italic, c.underline};
}

// Fonts are compared by pointer. The fields must match those of CharDataStyleDiff: one missing
// here would let a style change go unwritten.
bool SameStyle(const MarkupStyle& s, const CharData& c) {
  return s.font == c.font && s.size == c.size && s.color == c.color && s.outline == c.outline &&
         s.outlineSize == c.outlineSize && s.bold == c.bold && s.italic == c.italic && s.underline == c.underline;
}

void AppendAscii(std::u32string& out, const std::string& text) {
  // Each byte becomes one code point, so the text must be ASCII. The unsigned type keeps a high
  // byte from being sign-extended.
  for (unsigned char c : text) out.push_back(c);
}

void AppendNumber(std::u32string& out, const char* tag, uint32_t value) {
  // The largest value, 4294967295, needs 10 digits and the terminator.
  char number[16];
  std::snprintf(number, sizeof(number), "%u", value);
  AppendAscii(out, tag);
  AppendAscii(out, number);
}

void AppendFontTag(std::u32string& out, const ICharFont* font) {
  if (font != nullptr) {
    AppendAscii(out, "\\fi");
    AppendAscii(out, font->Identity());
  } else {
    // A missing font is written as a family name, which the reader looks up like any other.
    AppendAscii(out, "\\fnArial");
  }
}

void CharDataStyleFull(std::u32string& out, const CharData& c) {
  AppendAscii(out, "@{");
  AppendFontTag(out, c.font);
  AppendNumber(out, "\\fs", c.size);
  AppendAscii(out, "\\fc" + ColorToMarkup(c.color));
  if (c.outline) AppendAscii(out, "\\l1");
  if (c.outlineSize != 5) AppendNumber(out, "\\ls", c.outlineSize);
  if (c.bold) AppendAscii(out, "\\b1");
  if (c.italic) AppendAscii(out, "\\i1");
  if (c.underline) AppendAscii(out, "\\u1");
  AppendAscii(out, "}");
}

// Switches are written in both directions here, because the reader carries the previous state on:
// after a bold run, \b0 is needed to end it.
void CharDataStyleDiff(std::u32string& out, const MarkupStyle& s, const CharData& c) {
  AppendAscii(out, "@{");
  if (s.font != c.font) AppendFontTag(out, c.font);
  if (s.size != c.size) AppendNumber(out, "\\fs", c.size);
  if (s.color != c.color) AppendAscii(out, "\\fc" + ColorToMarkup(c.color));
  if (s.outline != c.outline) AppendAscii(out, c.outline ? "\\l1" : "\\l0");
  if (s.outlineSize != c.outlineSize) AppendNumber(out, "\\ls", c.outlineSize);
  if (s.bold != c.bold) AppendAscii(out, c.bold ? "\\b1" : "\\b0");
  if (s.italic != c.italic) AppendAscii(out, c.italic ? "\\i1" : "\\i0");
  if (s.underline != c.underline) AppendAscii(out, c.underline ? "\\u1" : "\\u0");
  AppendAscii(out, "}");
}

void AppendCodepoint(std::u32string& out, char32_t c) {
  // "@{" in a run would open a block: an empty block between the two keeps them text and
  // changes no style when read back.
  if (c == U'{' && !out.empty() && out.back() == U'@') AppendAscii(out, "@{}");
  out.push_back(c);
}

// A backslash before any other character does not start a tag and stays part of the current tag's
// argument.
bool IsTagLetter(char c) { return c == 'f' || c == 'l' || c == 'b' || c == 'i' || c == 'u'; }

uint32_t ReadUnsigned(const char* text) {
  // strtoul reads what a scan of "%u" reads; nothing readable counts as 0.
  char* end = nullptr;
  // strtoul also accepts a minus sign and wraps: "-1" comes out as 4294967295, which the size tag
  // then limits to 2000.
  const unsigned long value = std::strtoul(text, &end, 10);
  return end == text ? 0u : static_cast<uint32_t>(value);
}

// Reads the tags of the block that starts at start and closes at close ("}").
bool ParseStyleTags(MarkupStyle& style, const char* data, int32_t length, int32_t start, int32_t close) {
  FontManager& fonts = FontManager::Instance();
  // Skips the "@{". In an empty block this is already the position of the "}", so the loop does
  // not run and the style stays as it was.
  int32_t pos = start + 2;
  while (pos < close && pos < length) {
    // The tag runs up to the "}" or the next tag's backslash.
    int32_t end = -1;
    // Starts at pos + 3 because the shortest complete tag, such as \b1, has three bytes. Two bytes
    // must remain so that data[i + 1] can be read; a "}" in the markup's last byte is therefore
    // not found, but no text could follow it.
    for (int32_t i = pos + 3; length - i >= 2; ++i) {
      if (data[i] == '}' || (data[i] == '\\' && IsTagLetter(data[i + 1]))) {
        end = i;
        break;
      }
    }
    // Tags read before this point have already changed style. The caller gives up on this result
    // for the first block and ignores it for later ones.
    if (end < 0) return false;
    char tag[256];
    // A longer tag is cut to 255 bytes, while pos still moves on by its full length.
    const size_t tagLength = std::min<size_t>(static_cast<size_t>(end - pos), sizeof(tag) - 1);
    std::memcpy(tag, data + pos, tagLength);
    tag[tagLength] = '\0';
    if (length - pos >= 4) {
      const char* argument = tagLength >= 3 ? tag + 3 : tag + tagLength;
      if (std::strncmp(tag, "\\fn", 3) == 0) {
        std::string family = argument, styleName;
        if (const char* hash = std::strchr(argument, '#')) {
          styleName = hash + 1;
          // The byte just before "#" is dropped; containment matching still finds the family.
          family = hash - argument > 1 ? std::string(argument, static_cast<size_t>(hash - argument - 1)) : "";
        }
        style.font = fonts.FindByFamilyStyle(family, styleName);
        // An unknown font falls back to the default one, so the text stays readable without it.
        if (style.font == nullptr) style.font = fonts.DefaultFont();
      } else if (std::strncmp(tag, "\\fi", 3) == 0) {
        style.font = fonts.FindByIdentity(argument);
        if (style.font == nullptr) style.font = fonts.DefaultFont();
      } else if (std::strncmp(tag, "\\fs", 3) == 0) {
        // An unreadable size counts as 0 and so becomes 20; 5000 becomes 2000.
        style.size = std::clamp<uint32_t>(ReadUnsigned(argument), 20, 2000);
      } else if (std::strncmp(tag, "\\fc", 3) == 0) {
        style.color = ParseColorHex(argument);
      } else if (std::strncmp(tag, "\\ls", 3) == 0) {
        style.outlineSize = ReadUnsigned(argument);
      } else if (std::strncmp(tag, "\\l", 2) == 0) {
        // Anything but "1" switches off, as with the three switches below.
        style.outline = tag[2] == '1';
      } else if (std::strncmp(tag, "\\b", 2) == 0) {
        style.bold = tag[2] == '1';
      } else if (std::strncmp(tag, "\\i", 2) == 0) {
        style.italic = tag[2] == '1';
      } else if (std::strncmp(tag, "\\u", 2) == 0) {
        style.underline = tag[2] == '1';
      }
    }
    pos = end;
    if (pos == close) return true;
  }
  return true;
}

const char* FindBlockOpen(const char* from, const char* end) {
  // The bound keeps p[1] inside the text, so a lone "@" at the very end counts as text. Without a
  // match, end makes the run reach to the end.
  for (const char* p = from; end - p >= 2; ++p)
    if (p[0] == '@' && p[1] == '{') return p;
  return end;
}

}  // namespace

std::string CharDataToMarkup(const std::vector<CharData>& characters) {
  if (characters.empty()) return std::string();
  std::u32string out;
  out.reserve(characters.size() * 4);
  // Written even for a wholly default style, because the reader takes markup without an opening
  // block for no text.
  CharDataStyleFull(out, characters[0]);
  AppendCodepoint(out, characters[0].codepoint);
  MarkupStyle running = StyleOf(characters[0]);
  for (size_t i = 1; i < characters.size(); ++i) {
    const CharData& c = characters[i];
    // Compared with the previous character's style, not the first one's: plain "a" followed by
    // bold "b" continues as a@{\b1}b.
    if (!SameStyle(running, c)) {
      CharDataStyleDiff(out, running, c);
      running = StyleOf(c);
    }
    AppendCodepoint(out, c.codepoint);
  }
  return Utf32ToUtf8(out);
}

std::vector<CharData> MarkupToCharData(const std::string& markup) {
  return MarkupToCharDataN(markup.data(), static_cast<int32_t>(markup.size()));
}

std::vector<CharData> MarkupToCharDataN(const char* markup, int32_t length) {
  std::vector<CharData> result;
  MarkupStyle style;
  ICharFont* defaultFont = FontManager::Instance().DefaultFont();
  // The shortest opening block, "@{}", has three bytes.
  if (markup == nullptr || length < 3) return result;
  if (markup[0] != '@' || markup[1] != '{') return result;
  const char* end = markup + length;
  const char* firstClose = static_cast<const char*>(std::memchr(markup + 2, '}', static_cast<size_t>(length - 2)));
  if (firstClose == nullptr) return result;
  if (!ParseStyleTags(style, markup, length, 0, static_cast<int32_t>(firstClose - markup))) return result;
  const char* pos = firstClose + 1;
  while (pos < end) {
    if (end - pos >= 2 && pos[0] == '@' && pos[1] == '{') {
      const char* close = static_cast<const char*>(std::memchr(pos + 2, '}', static_cast<size_t>(end - pos - 2)));
      // An unclosed block ends the reading; the characters gathered so far are kept.
      if (close == nullptr) break;
      ParseStyleTags(style, markup, length, static_cast<int32_t>(pos - markup), static_cast<int32_t>(close - markup));
      pos = close + 1;
      continue;
    }
    // The run holds at least one byte, since a block at pos was handled above, so the loop always
    // advances. Cutting at "@{" cannot split a character: UTF-8 uses ASCII bytes for nothing else.
    const char* runEnd = FindBlockOpen(pos, end);
    const std::u32string run = Utf8ToUtf32(pos, runEnd);
    result.reserve(result.size() + run.size());
    for (char32_t c : run) {
      CharData data;
      data.codepoint = c;
      data.font = style.font != nullptr ? style.font : defaultFont;
      data.size = std::clamp<uint32_t>(style.size, 1, 5000);
      data.color = style.color;
      data.outline = style.outline;
      // The tag reader does not limit the outline size, so it happens here: a stored 4000 becomes
      // 1000.
      data.outlineSize = std::min<uint32_t>(style.outlineSize, 1000);
      data.bold = style.bold;
      data.italic = style.italic;
      data.underline = style.underline;
      result.push_back(data);
    }
    pos = runEnd;
  }
  return result;
}

}  // namespace brevanto
