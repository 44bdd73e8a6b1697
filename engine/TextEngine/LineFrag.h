#pragma once
// Line fragments (one per shaped run) and lines. Each fragment places its own glyphs in a box of
// its own (x right, y down); lines group fragments between explicit line breaks (nothing wraps)
// and carry the measures the layouts need.
//
// Ownership: a LineObject owns its fragments; a fragment owns the glyphs it holds.
// Threads: one layout at a time, on one thread.

#include <cstdint>
#include <vector>

#include "TextEngine/CharShaper.h"
#include "TextEngine/TextGeometry.h"

namespace brevanto {

class LineFrag {
 public:
  LineFrag(bool beginsLine, Direction direction, std::vector<CharGlyph*> glyphs)
      : beginsLine(beginsLine), direction(direction), glyphs(std::move(glyphs)) {}
  virtual ~LineFrag();
  LineFrag(const LineFrag&) = delete;
  LineFrag& operator=(const LineFrag&) = delete;

  virtual void layoutGlyphs() = 0;
  virtual bool isHolder() const { return false; }

  float width() const { return size.width; }
  float height() const { return size.height; }
  void OffsetX(float dx);
  void OffsetY(float dy);
  void Offset(float dx, float dy);

  bool beginsLine;
  Direction direction;
  std::vector<CharGlyph*> glyphs;  // owned, shaping order
  float ascent = 0;
  float descent = 0;
  Size size;
  Point position;
};

class LineFrag_L2R : public LineFrag {
 public:
  using LineFrag::LineFrag;
  void layoutGlyphs() override;
};

class LineFrag_R2L : public LineFrag_L2R {
 public:
  using LineFrag_L2R::LineFrag_L2R;
};

class LineFrag_T2B : public LineFrag {
 public:
  using LineFrag::LineFrag;
  void layoutGlyphs() override;
};

class LineFrag_B2T : public LineFrag_T2B {
 public:
  using LineFrag_T2B::LineFrag_T2B;
};

// A horizontal run turned by 90 degrees clockwise inside top-to-bottom text.
class LineFrag_VFake : public LineFrag {
 public:
  using LineFrag::LineFrag;
  void layoutGlyphs() override {}
  // Takes f's geometry (already laid out) turned sideways; the caller empties f's glyph list.
  void InitRotated(const LineFrag& f);
};

// A run in which no glyph has an outline.
class LineEmptyFragHolder : public LineFrag {
 public:
  using LineFrag::LineFrag;
  void layoutGlyphs() override;
  bool isHolder() const override { return true; }
};

class LineBreakFragHolder : public LineFrag {
 public:
  LineBreakFragHolder() : LineFrag(true, 0, {}) {}
  void layoutGlyphs() override {}
  bool isHolder() const override { return true; }
};

class LineObject {
 public:
  explicit LineObject(bool emptyLine) : _isEmtpyline(emptyLine) {}
  ~LineObject();
  LineObject(const LineObject&) = delete;
  LineObject& operator=(const LineObject&) = delete;

  void LayoutFragments();
  void Measure(bool horizontal);
  void AlignFragments(bool horizontal);
  float UpdateUnderline();
  // The extent plus character spacing between glyphs and, with withBold, the synthetic-bold extra.
  float Width(bool withBold, float charSpace) const;
  float Height(bool withBold, float charSpace) const;
  float BoldExtraTotal() const;
  float BoldExtraMax() const;
  float MaxFontSize() const;
  float EnsureCrossSize(float extent) const;
  // Only for an empty line.
  void setEmptyLineSize(float w, float h);
  void Clear();

  bool isEmptyLine() const { return _isEmtpyline; }

  std::vector<LineFrag*> frags;  // owned
  Rect rect;
  int32_t glyphCount = 0;
  float width = 0;
  float height = 0;
  float ascent = 0;
  float descent = 0;
  const bool _isEmtpyline;
  float underlineThickness = 0;

 private:
  float SpacingExtra(bool withBold, float charSpace) const;
};

std::vector<LineObject*> BuildLines(const std::vector<GlyphSegment*>& segments);
std::vector<LineFrag*> BuildFragments(const std::vector<GlyphSegment*>& segments);
LineFrag* MakeLineFrag(const GlyphSegment& segment);
LineFrag* CreateLineFrag(bool beginsLine, Direction direction, const GlyphSegment& segment);
bool IsBlankSegment(const GlyphSegment& segment);
std::vector<LineObject*> GroupLines(std::vector<LineFrag*> frags);
size_t FindLineEnd(const std::vector<LineFrag*>& frags, size_t start);

}  // namespace brevanto
