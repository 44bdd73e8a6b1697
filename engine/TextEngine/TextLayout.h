#pragma once
// Text layouts: rich characters to positioned glyphs, in lines (horizontal text, top to bottom)
// or columns (vertical text, right to left). CreateFrom runs segmentation, shaping, fragments,
// line placement and the alignment pass; alignment, spacing, bold and underline changes later
// re-run only the alignment pass.
//
// Coordinates: pixels, x right, y down, (0, 0) at the top-left of the laid-out text.
// Ownership: the layout owns its lines (and through them fragments and glyphs); glyphs() only
// points at them. Threads: one thread at a time; reads the process-wide FontManager.

#include <cstdint>
#include <vector>

#include "TextEngine/CharData.h"
#include "TextEngine/LineFrag.h"
#include "TextEngine/TextGeometry.h"

namespace brevanto {

struct LineInfo {
  brevanto::Rect rect;
  int32_t glyphCount = 0;
  float underlineThickness = 0;
  float boldExtraMax = 0;
  bool isEmptyLine = false;
};

class TextLayoutBase {
 public:
  TextLayoutBase(Direction direction, Alignment alignment, int charSpace, int lineSpace)
      : direction_(direction), alignment_(alignment), charSpace_(charSpace), lineSpace_(lineSpace) {}
  virtual ~TextLayoutBase();
  TextLayoutBase(const TextLayoutBase&) = delete;
  TextLayoutBase& operator=(const TextLayoutBase&) = delete;

  // The caller owns the result. A direction outside 0..5 is laid out as 0.
  static TextLayoutBase* CreateFrom(const std::vector<CharData>& chars, Direction direction, Alignment alignment,
                                    int charSpace, int lineSpace);

  virtual bool isTopToBottom() const { return false; }

  // Each answers whether anything changed and then re-runs the alignment pass.
  bool Relayout(int alignment, int charSpace, int lineSpace);
  bool SetAlignment(int alignment);
  bool SetCharSpace(int charSpace);
  // Stores the value; re-runs the pass (and answers true) only with 2 lines or more.
  bool SetLineSpace(int lineSpace);
  // After bold switches changed.
  void Readjust() { _adjust_with_attribute(); }
  // After underline switches changed.
  void RefreshUnderlines();

  std::vector<LineInfo> GetLineInfos() const;
  Direction direction() const { return direction_; }
  Alignment alignment() const { return alignment_; }
  int charSpace() const { return charSpace_; }
  int lineSpace() const { return lineSpace_; }
  const brevanto::Size& size() const { return size_; }
  void setSize(const brevanto::Size& size) { size_ = size; }
  const std::vector<CharGlyph*>& glyphs() const { return glyphs_; }
  const std::vector<LineObject*>& lines() const { return lines_; }
  // For callers that build lines themselves; the layout takes ownership.
  std::vector<LineObject*>& mutableLines() { return lines_; }

  virtual void _capture_meta_info(const std::vector<GlyphSegment*>& runs) = 0;
  virtual void _adjust_with_attribute() = 0;
  virtual void finishOrder() = 0;
  void CollectGlyphs();

 protected:
  void ReverseFragments();
  void SizeEmptyLines(bool horizontal);

  std::vector<LineObject*> lines_;
  Direction direction_;
  Alignment alignment_;
  int charSpace_;
  int lineSpace_;
  std::vector<CharGlyph*> glyphs_;
  brevanto::Size size_;
};

class TextLayoutHorizontal : public TextLayoutBase {
 public:
  using TextLayoutBase::TextLayoutBase;
  void _capture_meta_info(const std::vector<GlyphSegment*>& runs) override;
  void _adjust_with_attribute() override;
  static float PlaceLine(LineObject* line, int y);
};

class TextLayoutDefault : public TextLayoutHorizontal {
 public:
  using TextLayoutHorizontal::TextLayoutHorizontal;
  void finishOrder() override {}
};

class TextLayoutL2R : public TextLayoutHorizontal {
 public:
  using TextLayoutHorizontal::TextLayoutHorizontal;
  void finishOrder() override {}
};

class TextLayoutR2L : public TextLayoutHorizontal {
 public:
  using TextLayoutHorizontal::TextLayoutHorizontal;
  void finishOrder() override { ReverseFragments(); }
};

class TextLayoutVertical : public TextLayoutBase {
 public:
  using TextLayoutBase::TextLayoutBase;
  void _capture_meta_info(const std::vector<GlyphSegment*>& runs) override;
  void _adjust_with_attribute() override;
  static float PlaceColumn(LineObject* line, int x);

 protected:
  void RotateSidewaysRuns();
};

class TextLayoutT2B : public TextLayoutVertical {
 public:
  using TextLayoutVertical::TextLayoutVertical;
  bool isTopToBottom() const override { return true; }
  void finishOrder() override {}
};

class TextLayoutB2T : public TextLayoutVertical {
 public:
  using TextLayoutVertical::TextLayoutVertical;
  void finishOrder() override { ReverseFragments(); }
};

// 1 when only left-to-right runs, 2 when only right-to-left runs, else 0.
Direction DetectDirection(const std::vector<GlyphSegment*>& runs);

}  // namespace brevanto
