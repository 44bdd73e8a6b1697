#pragma once
// Shapes runs of characters with HarfBuzz over FreeType faces into glyphs that carry their
// character's style, HarfBuzz's metrics and their outline.
//
// One TextMetaInfo per layout call: it opens a face per font of the text, sizes it per run and
// closes everything in DestroyTextMetaInfo; the glyphs keep only their outlines, so nothing of
// FreeType or HarfBuzz outlives the call.
// Ownership: CaptureMetaInfo's caller owns the GlyphSegments; a GlyphSegment does not own its
// glyphs; the line fragments that take them do (DeleteSegmentGlyphs frees them otherwise).
// Threads: a context and its faces belong to the thread doing the layout.

#include <cstdint>
#include <vector>

#include "TextEngine/CharSegmenter.h"
#include "TextEngine/FreeTypeUtils.h"
#include "TextEngine/GlyphOutline.h"
#include "TextEngine/TextGeometry.h"

struct hb_font_t;

namespace brevanto {

class ICharFont;

// Pixels per inch at which a character size becomes a FreeType character size: a size is a
// pixel size.
constexpr int TextResolution() { return static_cast<int>(GlyphResolution()); }

struct CharGlyph {
  int32_t index = -1;  // position of the glyph's character in the laid-out CharData sequence
  uint32_t color = 0xFFFFFFFFu;
  uint32_t size = 0;
  uint32_t outlineSize = 5;
  bool outline = false;
  bool underline = false;
  bool bold = false;
  bool italic = false;
  uint32_t codepoint = 0;
  uint32_t cluster = 0;  // index of the character within its run
  uint32_t glyphId = 0;
  Point advance;      // pixels; negative y for a top-to-bottom run
  Point glyphOffset;  // pixels
  Point bearing;      // left and top of the glyph's pixel box from its origin, top upwards
  Size glyphSize;
  CommandList commands;  // y upwards, origin at the glyph origin until a fragment lays it out
  brevanto::Rect box;    // in its line fragment
  Point lineOrigin;
  Point fragOrigin;    // top-left of its fragment in layout coordinates, before alignment
  Point layoutOffset;  // added to box for the glyph's place in the whole text

  uint32_t getColor() const { return color; }
  void setColor(uint32_t c) { color = c; }
  void setOutline(bool on, uint32_t width) {
    outline = on;
    outlineSize = width;
  }
  bool hasOutline() const { return outline; }
  void setBold(bool on) { bold = on; }
  bool isBold() const { return bold; }
  void setItalic(bool on) { italic = on; }
  bool isItalic() const { return italic; }
  void setUnderline(bool on) { underline = on; }
  bool isUnderline() const { return underline; }

  float Left() const { return box.origin.x + layoutOffset.x; }
  float Right() const { return Left() + box.size.width; }
  float Top() const { return box.origin.y + layoutOffset.y; }
  float Bottom() const { return Top() + box.size.height; }
  brevanto::Rect Rect() const { return {Left(), Top(), box.size.width, box.size.height}; }
  Point Position() const { return {Left(), Top()}; }

  bool IsSyntheticBold() const { return bold && !commands.empty(); }
  // ceil(0.035 * size) in single precision for a synthetic-bold glyph, else 0.
  float BoldExtraWidth() const;
};

struct GlyphSegment {
  std::vector<CharGlyph*> glyphs;  // HarfBuzz's output (visual) order; not owned
  ICharFont* font = nullptr;       // null for a break segment
  Direction direction = 0;
  bool beginsLine = false;
  bool isBreak = false;
};

struct TextMetaInfo {
  struct MyItem {
    hb_font_t* hbFont = nullptr;
    FTFace face = nullptr;  // owned
    ICharFont* font = nullptr;
    int32_t size = -1;
  };

  Direction textdir = 0;
  std::vector<MyItem> items;

  // Opens the font's face; a face that cannot be opened (file gone since the scan) gets no entry,
  // so its runs are skipped.
  void addFont(ICharFont* font);
  void setFontSize(const ICharFont* font, int32_t size);
  hb_font_t* hbFontOf(const ICharFont* font) const;
  FTFace faceOf(const ICharFont* font) const;
};

TextMetaInfo* CreateTextMetaInfo(const std::vector<CharSegment>& segments, Direction direction);
std::vector<GlyphSegment*> CaptureMetaInfo(TextMetaInfo* context, const std::vector<CharSegment>& segments);
void DestroyTextMetaInfo(TextMetaInfo* context);

// Null when the run yields no glyph (or has no usable font).
GlyphSegment* ShapeGlyphRun(TextMetaInfo* context, const CharSegment& segment);
// Outlines come from a process-wide store keyed by font file, face, size and glyph (titles repeat
// few glyphs, and loading one runs the font's hinting program); each glyph gets its own copy.
void LoadGlyphOutlines(TextMetaInfo* context, GlyphSegment* segment);
void DeleteSegmentGlyphs(GlyphSegment* segment);
// Deletes the segment records, not their glyphs.
void DestroyGlyphSegments(std::vector<GlyphSegment*>& segments);

// The process-wide FreeType library faces are opened with; made on first use. The shaping
// context opens and closes its faces under a lock, so layouts may run on several threads.
FTLibrary SharedFreeTypeLibrary();

}  // namespace brevanto
