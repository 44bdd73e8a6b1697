#pragma once
// TextDataHolder: one text item's rich text, its layout and what the part effects draw from it:
// a path per glyph, the underline runs of every line, the line metrics, the item rectangle and
// the matrices that place, rotate and scale the item on the target.
//
// A new text is sorted into change classes against the held one, and only as much is redone as
// the class needs: glyph moves (code point, font, size, length, direction) build a new layout;
// bold re-runs the alignment pass; underline refreshes the line thicknesses; colour and outline
// only copy attributes and the underline runs. Each class prints "---->text debug:<class>" on
// standard error.
//
// Coordinates: pixels, y down. Layout coordinates start at the layout's top-left; canvas
// coordinates are those moved by the item rectangle's top-left. Paths and underline segments
// are in canvas coordinates, line rectangles and glyph boxes in layout coordinates.
// Ownership: the holder owns its layout; the fonts belong to the font manager.
// Threads: none of its own; the owning effect uses it on its render thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "TextEngine/CharData.h"
#include "TextEngine/TextGeometry.h"
#include "TextEngine/TextLayout.h"
#include "canvas/Canvas2D.h"
#include "canvas/Matrix.h"

namespace brevanto {
struct CharGlyph;
}

struct TextTransformParams {
  brevanto::Point position{0.5f, 0.5f};  // item centre as a fraction of the working canvas
  brevanto::Size scale{1.0f, 1.0f};
  float angle = 0.0f;       // degrees
  uint32_t clearColor = 0;  // ARGB the thumbnail canvas is cleared with
};

struct TextItemMatrices {
  brevanto::Size scaleFactor{1.0f, 1.0f};
  brevanto::Point pixelPosition{0.5f, 0.5f};
  canvas::Matrix itemMatrix;
  canvas::Matrix viewMatrix;
  canvas::Matrix toOrigin;
  canvas::Matrix scaleMatrix;
  canvas::Matrix rotateMatrix;
  canvas::Matrix fromOrigin;
};

struct TextULSegment {
  uint32_t color = 0;
  brevanto::Point from;
  brevanto::Point to;
};

struct TextUnderline {
  float thickness = 0;
  std::vector<TextULSegment> segments;
};

struct TextPathEntity {
  canvas::Path path;  // canvas coordinates, synthetic italic applied
  uint32_t color = 0;
  canvas::Matrix matrix;  // per-glyph extra matrix; identity after every ResetTransforms
  brevanto::Rect glyphBox;
  canvas::RectF bounds;  // layout coordinates, widened for italic and grown for bold
  bool outline = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int32_t outlineSize = 0;
  float boldExtra = 0;  // stroke width of synthetic bold
};

class TextDataHolder {
 public:
  TextDataHolder();
  ~TextDataHolder();
  TextDataHolder(const TextDataHolder&) = delete;
  TextDataHolder& operator=(const TextDataHolder&) = delete;

  // Owner side, once per synchronisation in this order: SetPosition, SetAngle, SetScale,
  // SetViewOffset, SetSizes, DescribeChange, ResetTransforms, Update.
  void SetPosition(float x, float y);
  void SetAngle(float degrees);
  void SetScale(float sx, float sy);
  void SetViewOffset(brevanto::Point offset);
  void SetSizes(brevanto::Size canvas, brevanto::Size target, brevanto::Size view);
  void DescribeChange(const std::vector<brevanto::CharData>& chars, int direction, int alignment, int charSpace,
                      int lineSpace);
  void ResetTransforms();
  void Update();

  // Bit set of the differences of a against b: 1 glyphs move (and 3 for another length),
  // 2 bold, 4 italic, 8 underline, 16 colour or outline.
  static int CompareChars(const std::vector<brevanto::CharData>& a, const std::vector<brevanto::CharData>& b);

  // Reader side.
  bool IsEmpty() const;
  bool IsChanged() const { return _changed; }
  void SetChanged(bool changed) { _changed = changed; }
  bool IsVertical() const;
  float Angle() const { return _params.angle; }
  brevanto::Size Scale() const { return _params.scale; }
  brevanto::Size CanvasSize() const { return _canvasSize; }
  brevanto::Size TargetSize() const { return _targetSize; }
  brevanto::Size ViewSize() const { return _viewSize; }
  brevanto::Size ScaleFactor() const;
  const canvas::RectF& ItemRect() const { return _itemRect; }
  TextTransformParams& Params() { return _params; }
  TextItemMatrices& Matrices() { return _matrices; }
  const TextItemMatrices& Matrices() const { return _matrices; }
  // Null and 0 while there is no path.
  TextPathEntity* PathEntities(int& count);
  const std::vector<brevanto::LineInfo>& LineInfos() const { return _lineInfos; }
  const std::vector<TextUnderline>& Underlines() const { return _underlines; }
  const std::vector<brevanto::CharData>& Chars() const { return _chars; }
  const brevanto::TextLayoutBase* Layout() const { return _layout; }
  bool IsDirty() const { return _dirty; }
  // viewMatrix * itemMatrix * m.
  canvas::Matrix CanvasMatrix(const canvas::Matrix& m) const;

 private:
  void Rebuild(const std::vector<brevanto::CharData>& chars, int direction, int alignment, int charSpace,
               int lineSpace);
  void _sync_attributes();
  void BuildGlyphPath(const brevanto::CharGlyph& glyph);
  void RebuildUnderlines();

  brevanto::Size _canvasSize;
  brevanto::Size _targetSize;
  brevanto::Size _viewSize;
  canvas::RectF _itemRect;
  TextItemMatrices _matrices;
  std::vector<brevanto::CharData> _chars;
  brevanto::TextLayoutBase* _layout = nullptr;  // owned
  std::vector<brevanto::LineInfo> _lineInfos;
  std::vector<TextUnderline> _underlines;
  std::vector<TextPathEntity> _pathArray;
  TextTransformParams _params;
  bool _dirty = true;
  bool _changed = true;
  brevanto::Point _viewOffset;
};

// Sets holder's itemMatrix for a part drawn at offset (y up): about the item centre,
// fromOrigin * rotate * scale * toOrigin * translate(x, -y).
void ComposeItemMatrix(brevanto::Point offset, TextDataHolder& holder);
// The paint the part effects start from: anti-aliased, round joins and caps.
canvas::Paint MakeTextPaint();
