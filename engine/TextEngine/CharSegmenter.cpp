/*
 * Cuts a styled text into segments whose characters share font, script and size, with line breaks
 * turned into line-start marks and break segments without characters. Each character first becomes
 * a record; the script and font passes fill the records in, and the splitter then compares them,
 * so both passes must come before it. Ignorable characters get no record, but the others keep
 * their index in the original text. Segments left without a font get the default at the very end.
 */
#include "TextEngine/CharSegmenter.h"

#include <hb.h>

#include "TextEngine/FreeTypeUtils.h"
#include "TextEngine/ICharFont.h"

namespace brevanto {

bool IsDefaultIgnorable(uint32_t c) {
  return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180E) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFF8) ||
         (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

size_t LastNewlineIndex(const std::vector<AnalyzerPriv>& records, size_t k) {
  size_t e = k;
  while (e + 1 < records.size() && IsLineBreak(records[e + 1].codepoint())) ++e;
  return e;
}

namespace {

std::vector<AnalyzerPriv> BuildAnalyzers(const std::vector<CharData>& chars) {
  std::vector<AnalyzerPriv> records;
  records.reserve(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    if (IsDefaultIgnorable(chars[i].codepoint)) continue;
    AnalyzerPriv r;
    // The cast assigns just the CharData part of the record, so index is set on its own. If the
    // second of three characters is ignorable, the records carry indices 0 and 2.
    static_cast<CharData&>(r.data) = chars[i];
    r.data.index = static_cast<int32_t>(i);
    r.script = HB_SCRIPT_UNKNOWN;
    records.push_back(r);
  }
  return records;
}

bool IsCommonOrInherited(uint32_t script) { return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED; }

// Punctuation, numerals, spaces and marks join the script before them; at the start of the text,
// the first real script after them.
void ResolveScripts(std::vector<AnalyzerPriv>& records) {
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  uint32_t last = HB_SCRIPT_UNKNOWN;
  bool needBackward = false;
  for (AnalyzerPriv& r : records) {
    r.script = hb_unicode_script(funcs, r.codepoint());
    if (IsCommonOrInherited(r.script)) {
      if (last != HB_SCRIPT_UNKNOWN)
        r.script = last;
      else
        needBackward = true;
    } else {
      last = r.script;
    }
  }
  if (!needBackward) return;
  last = HB_SCRIPT_UNKNOWN;
  // The first pass leaves the "1" of "1a" as Common; walking back from "a" gives it Latin. A text
  // of digits alone has no script to take and stays Common.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (IsCommonOrInherited(it->script)) {
      if (last != HB_SCRIPT_UNKNOWN) it->script = last;
    } else {
      last = it->script;
    }
  }
}

void ResolveFonts(std::vector<AnalyzerPriv>& records, const FontFallback& fallback) {
  ICharFont* lastFallback = nullptr;
  for (AnalyzerPriv& r : records) {
    ICharFont* own = r.data.font;
    // A character without a font of its own is treated as one whose font lacks the glyph.
    if (own != nullptr && own->hasGlyph(r.codepoint())) {
      r.resolvedFont = own;
    } else if (IsLineBreak(r.codepoint())) {
      r.resolvedFont = nullptr;
    } else if (lastFallback != nullptr && lastFallback->hasGlyph(r.codepoint())) {
      r.resolvedFont = lastFallback;
    } else {
      // Asked last: trying the previous fallback first saves the call and keeps neighbouring
      // characters in one font, and so in one segment.
      r.resolvedFont = fallback ? fallback(own, r.codepoint()) : nullptr;
      if (r.resolvedFont != nullptr) lastFallback = r.resolvedFont;
    }
  }
}

CharSegment BreakSegment() {
  CharSegment s;
  s.beginsLine = true;
  s.isBreak = true;
  return s;
}

CharSegment StartSegment(const AnalyzerPriv& r, bool beginsLine) {
  CharSegment s;
  s.script = r.script;
  s.font = r.resolvedFont;
  s.beginsLine = beginsLine;
  return s;
}

// Needs at least one character in the segment, as front() is undefined on an empty vector. Colour
// and underline are not compared, so one segment can mix them.
bool SameRun(const CharSegment& s, const AnalyzerPriv& r) {
  return s.font == r.resolvedFont && s.script == r.script && s.chars.front().size == r.fontsize();
}

std::vector<CharSegment> SplitSegments(const std::vector<AnalyzerPriv>& a) {
  std::vector<CharSegment> out;
  const size_t n = a.size();
  size_t s = 0;
  // Reading a[0] relies on the caller having returned early for no records. Each leading break
  // gives a break segment, and the text after them starts with beginsLine false.
  if (IsLineBreak(a[0].codepoint())) {
    const size_t e = LastNewlineIndex(a, 0);
    for (size_t k = 0; k <= e; ++k) out.push_back(BreakSegment());
    if (e + 1 == n) return out;
    s = e + 1;
  }
  CharSegment current = StartSegment(a[s], false);
  size_t j = s;
  while (j < n) {
    const AnalyzerPriv& c = a[j];
    if (IsLineBreak(c.codepoint())) {
      if (!current.chars.empty()) out.push_back(std::move(current));
      const size_t e = LastNewlineIndex(a, j);
      // The last break of a run gets no segment of its own but sets beginsLine on the text that
      // follows: "a", two breaks and "b" give "a", one break segment, then "b" with beginsLine
      // true.
      for (size_t k = j; k < e; ++k) out.push_back(BreakSegment());
      if (e + 1 == n) return out;
      current = StartSegment(a[e + 1], true);
      j = e + 1;
      continue;
    }
    if (!current.chars.empty() && !SameRun(current, c)) {
      out.push_back(std::move(current));
      current = StartSegment(c, false);
    } else if (current.chars.empty() && (current.font != c.resolvedFont || current.script != c.script)) {
      current.font = c.resolvedFont;
      current.script = c.script;
    }
    current.chars.push_back(c.data);
    ++j;
  }
  if (!current.chars.empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace

std::vector<CharSegment> BuildCharSegments(const std::vector<CharData>& chars, const FontFallback& fallback,
                                           ICharFont* defaultFont) {
  std::vector<AnalyzerPriv> records = BuildAnalyzers(chars);
  if (records.empty()) return {};
  ResolveScripts(records);
  ResolveFonts(records, fallback);
  std::vector<CharSegment> segments = SplitSegments(records);
  // Done after the split, so a run that found no font stays apart from a neighbour already set in
  // the default font.
  for (CharSegment& s : segments)
    if (s.font == nullptr) s.font = defaultFont;
  return segments;
}

}  // namespace brevanto
