#include "TextEffect/TextDataHolder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "TextEngine/CharShaper.h"
#include "TextEngine/FontManager.h"
#include "TextEngine/GlyphOutline.h"

using brevanto::CharData;
using brevanto::CharGlyph;
using brevanto::Point;
using brevanto::Size;

namespace {

void DebugLine(const char* what) { std::fprintf(stderr, "---->text debug:%s\n", what); }

bool SameSize(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }

}  // namespace

TextDataHolder::TextDataHolder() = default;

TextDataHolder::~TextDataHolder() { delete _layout; }

void TextDataHolder::SetPosition(float x, float y) {
  if (_params.position.x == x && _params.position.y == y) return;
  _params.position = {x, y};
  _dirty = true;
}

void TextDataHolder::SetAngle(float degrees) { _params.angle = degrees; }

void TextDataHolder::SetScale(float sx, float sy) { _params.scale = {sx, sy}; }

void TextDataHolder::SetViewOffset(Point offset) { _viewOffset = offset; }

void TextDataHolder::SetSizes(Size canvasSize, Size target, Size view) {
  if (!SameSize(canvasSize, _canvasSize) || !SameSize(target, _targetSize) || !SameSize(view, _viewSize)) _dirty = true;
  _canvasSize = canvasSize;
  _targetSize = target;
  _viewSize = view;
}

int TextDataHolder::CompareChars(const std::vector<CharData>& a, const std::vector<CharData>& b) {
  if (a.size() != b.size()) return 3;
  int flags = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const CharData& x = a[i];
    const CharData& y = b[i];
    if (x.codepoint != y.codepoint || x.font != y.font || x.size != y.size) flags |= 1;
    if (x.bold != y.bold) flags |= 2;
    if (x.italic != y.italic) flags |= 4;
    if (x.underline != y.underline) flags |= 8;
    if (x.color != y.color || x.outline != y.outline || x.outlineSize != y.outlineSize) flags |= 16;
  }
  return flags;
}

void TextDataHolder::DescribeChange(const std::vector<CharData>& chars, int direction, int alignment, int charSpace,
                                    int lineSpace) {
  if (_layout == nullptr) {
    DebugLine("nullptr, create");
    Rebuild(chars, direction, alignment, charSpace, lineSpace);
    return;
  }
  if (_layout->direction() != direction) {
    DebugLine("direction change");
    Rebuild(chars, direction, alignment, charSpace, lineSpace);
    return;
  }
  const int flags = CompareChars(chars, _chars);
  if (flags & 1) {
    DebugLine("font/size change");
    Rebuild(chars, direction, alignment, charSpace, lineSpace);
    return;
  }
  _chars = chars;
  if (flags != 0) _sync_attributes();
  if (flags & 2) {
    DebugLine("bold change");
    _layout->Readjust();
    _dirty = true;
  }
  if (flags & 4) {
    DebugLine("italic change");
    _dirty = true;
  }
  if (flags & 8) {
    DebugLine("underline change");
    _layout->RefreshUnderlines();
    _dirty = true;
  } else if (flags & 16) {
    DebugLine("color and outline change");
    RebuildUnderlines();
  }
  _dirty = _layout->Relayout(alignment, charSpace, lineSpace) || _dirty;
}

void TextDataHolder::Rebuild(const std::vector<CharData>& chars, int direction, int alignment, int charSpace,
                             int lineSpace) {
  delete _layout;
  _layout = nullptr;
  _chars = chars;
  brevanto::ICharFont* fallback = brevanto::FontManager::Instance().DefaultFont();
  for (CharData& c : _chars) {
    if (c.font == nullptr) c.font = fallback;
  }
  if (!_chars.empty()) {
    _layout = brevanto::TextLayoutBase::CreateFrom(_chars, direction, alignment, charSpace, lineSpace);
    _dirty = true;
  }
}

void TextDataHolder::_sync_attributes() {
  const std::vector<CharGlyph*>& glyphs = _layout->glyphs();
  assert(glyphs.size() == _pathArray.size() && "glyph_list.size() == _pathArray.size()");
  const size_t n = std::min(glyphs.size(), _pathArray.size());
  for (size_t i = 0; i < n; ++i) {
    CharGlyph* g = glyphs[i];
    if (g == nullptr) continue;
    const int k = g->index;
    if (k < 0 || k >= static_cast<int>(_chars.size())) continue;
    const CharData& c = _chars[k];
    g->setColor(c.color);
    g->setOutline(c.outline, c.outlineSize);
    g->setBold(c.bold);
    g->setItalic(c.italic);
    g->setUnderline(c.underline);
    TextPathEntity& e = _pathArray[i];
    e.color = c.color;
    e.outline = c.outline;
    e.outlineSize = static_cast<int32_t>(c.outlineSize);
    e.underline = c.underline;
    e.italic = g->isItalic();
    e.bold = g->isBold();
    e.boldExtra = g->BoldExtraWidth();
  }
}

void TextDataHolder::Update() {
  if (!_dirty) return;
  _pathArray.clear();
  if (_layout != nullptr) {
    for (const CharGlyph* g : _layout->glyphs()) {
      if (g != nullptr) BuildGlyphPath(*g);
    }
    _lineInfos = _layout->GetLineInfos();
    RebuildUnderlines();
  }
  _dirty = false;
  _changed = true;
}

void TextDataHolder::BuildGlyphPath(const CharGlyph& glyph) {
  using brevanto::CommandType;
  const brevanto::Rect box = glyph.Rect();
  const double ox = static_cast<double>(box.origin.x + static_cast<float>(_itemRect.left));
  const double oy = static_cast<double>(box.origin.y + static_cast<float>(_itemRect.top));
  TextPathEntity e;
  for (const auto& command : glyph.commands) {
    const auto pts = command->points();
    switch (command->type()) {
      case CommandType::MoveTo:
        e.path.MoveTo(ox + pts[0].x, oy + pts[0].y);
        break;
      case CommandType::LineTo:
        e.path.LineTo(ox + pts[0].x, oy + pts[0].y);
        break;
      case CommandType::ConicTo:
        e.path.QuadTo(ox + pts[0].x, oy + pts[0].y, ox + pts[1].x, oy + pts[1].y);
        break;
      case CommandType::CubicTo:
        e.path.CubicTo(ox + pts[0].x, oy + pts[0].y, ox + pts[1].x, oy + pts[1].y, ox + pts[2].x, oy + pts[2].y);
        break;
      default:
        break;  // contours close implicitly; placeholders and closes add nothing
    }
  }
  const bool vertical = _layout->direction() == 4;
  const float t = std::tan(0.2617994f);
  if (glyph.isItalic()) {
    const canvas::RectF b = e.path.Bounds();
    const double kx = vertical ? 0.0 : -t, ky = vertical ? t : 0.0;
    const double px = b.left, py = vertical ? b.top : b.bottom;
    e.path.Transform(canvas::Matrix{1, ky, kx, 1, -kx * py, -ky * px});
    if (vertical) {
      e.bounds = canvas::RectF::XYWH(b.left, box.origin.y, b.Width(), b.Height() + t * b.Width());
    } else {
      e.bounds = canvas::RectF::XYWH(box.origin.x, box.origin.y, b.Width() + t * b.Height(), b.Height());
    }
  } else {
    e.bounds = canvas::RectF::XYWH(box.origin.x, box.origin.y, box.size.width, box.size.height);
  }
  if (glyph.isBold()) {
    const double grow = glyph.BoldExtraWidth() + 1.0f;
    e.bounds = {e.bounds.left - grow, e.bounds.top - grow, e.bounds.right + grow, e.bounds.bottom + grow};
  }
  e.color = glyph.getColor();
  e.glyphBox = box;
  e.outline = glyph.hasOutline();
  e.bold = glyph.isBold();
  e.italic = glyph.isItalic();
  e.underline = glyph.isUnderline();
  e.outlineSize = static_cast<int32_t>(glyph.outlineSize);
  e.boldExtra = glyph.BoldExtraWidth();
  _pathArray.push_back(std::move(e));
}

void TextDataHolder::RebuildUnderlines() {
  _underlines.clear();
  if (_layout == nullptr) return;
  const float ox = static_cast<float>(_itemRect.left), oy = static_cast<float>(_itemRect.top);
  const bool vertical = brevanto::IsVerticalDirection(_layout->direction());
  const std::vector<CharGlyph*>& g = _layout->glyphs();
  const int count = static_cast<int>(g.size());
  auto underlined = [&](int i) { return g[i] != nullptr && g[i]->isUnderline(); };
  auto hasOutline = [&](int i) { return g[i] != nullptr && !g[i]->commands.empty(); };
  auto firstUnderlined = [&](int from, int to) {
    for (int i = from; i < std::min(to, count); ++i) {
      if (hasOutline(i) && underlined(i)) return i;
    }
    return -1;
  };
  auto runEnd = [&](int from, int to) {
    const int last = std::min(count - 1, to - 1);
    for (int i = from; i < last; ++i) {
      if (!hasOutline(i)) return i - 1;
      if (underlined(i) && !underlined(i + 1)) return i;
    }
    return last;
  };
  int start = 0;
  for (const brevanto::LineInfo& line : _lineInfos) {
    TextUnderline u;
    u.thickness = line.underlineThickness;
    const int end = start + line.glyphCount;
    const float across =
        vertical ? std::floor(static_cast<float>(double(line.rect.left()) - 0.55 * double(u.thickness))) + 0.5f
                 : std::ceil(static_cast<float>(double(line.rect.bottom()) + 0.55 * double(u.thickness))) + 0.5f;
    auto place = [&](float along) {
      return vertical ? Point{across + ox, along + oy} : Point{along + ox, across + oy};
    };
    int i = start;
    while (i < end) {
      const int c = firstUnderlined(i, end);
      if (c == -1) break;
      const int d = runEnd(c, end);
      if (d < c) {
        // A run that starts on a glyph without outline cannot happen (FirstUnderlined skips
        // them); guard the walk all the same.
        i = c + 1;
        continue;
      }
      const float first = vertical ? g[c]->Top() : g[c]->Left();
      const float last = vertical ? g[d]->Bottom() : g[d]->Right();
      if (c == d) {
        u.segments.push_back({g[c]->getColor(), place(first), place(last)});
      } else {
        float s = first;
        for (int j = c; j < d; ++j) {
          if (g[j]->getColor() != g[j + 1]->getColor()) {
            const float m = vertical ? (g[j]->Top() + g[j + 1]->Bottom()) / 2 : (g[j]->Right() + g[j + 1]->Left()) / 2;
            u.segments.push_back({g[j]->getColor(), place(s), place(m)});
            s = m;
          }
        }
        u.segments.push_back({g[d]->getColor(), place(s), place(last)});
      }
      i = d + 1;
    }
    _underlines.push_back(std::move(u));
    start = end;
  }
}

Size TextDataHolder::ScaleFactor() const {
  // A canvas without area (no frame size yet) has no scale to give.
  if (SameSize(_targetSize, _viewSize) && _canvasSize.width > 0 && _canvasSize.height > 0) {
    return {_targetSize.width / _canvasSize.width, _targetSize.height / _canvasSize.height};
  }
  return {1.0f, 1.0f};
}

void TextDataHolder::ResetTransforms() {
  _matrices = TextItemMatrices();
  const bool sameView = SameSize(_targetSize, _viewSize);
  const Size w = sameView ? _canvasSize : _viewSize;
  const Size layoutSize = _layout ? _layout->size() : Size{};
  const Size f = ScaleFactor();
  const Point p{_params.position.x * w.width, _params.position.y * w.height};
  _itemRect = canvas::RectF::XYWH(p.x - layoutSize.width / 2, p.y - layoutSize.height / 2, layoutSize.width,
                                  layoutSize.height);
  _matrices.toOrigin = canvas::Matrix::Translate(-p.x, -p.y);
  _matrices.rotateMatrix = canvas::Matrix::RotateDegrees(_params.angle);
  _matrices.scaleMatrix = canvas::Matrix::Scale(_params.scale.width, _params.scale.height);
  _matrices.fromOrigin = canvas::Matrix::Translate(p.x, p.y);
  _matrices.scaleFactor = f;
  _matrices.pixelPosition = p;
  _matrices.viewMatrix =
      canvas::Matrix::Translate(-_viewOffset.x, -_viewOffset.y) * canvas::Matrix::Scale(f.width, f.height);
  for (TextPathEntity& e : _pathArray) e.matrix = canvas::Matrix();
}

bool TextDataHolder::IsEmpty() const { return _layout == nullptr || _pathArray.empty(); }

bool TextDataHolder::IsVertical() const {
  return _layout != nullptr && brevanto::IsVerticalDirection(_layout->direction());
}

TextPathEntity* TextDataHolder::PathEntities(int& count) {
  count = static_cast<int>(_pathArray.size());
  return _pathArray.empty() ? nullptr : _pathArray.data();
}

canvas::Matrix TextDataHolder::CanvasMatrix(const canvas::Matrix& m) const {
  return _matrices.viewMatrix * _matrices.itemMatrix * m;
}

void ComposeItemMatrix(Point offset, TextDataHolder& holder) {
  TextItemMatrices& m = holder.Matrices();
  m.itemMatrix = m.fromOrigin * m.rotateMatrix * m.scaleMatrix * m.toOrigin * canvas::Matrix::Translate(offset.x, -offset.y);
}

canvas::Paint MakeTextPaint() {
  canvas::Paint paint;
  paint.antialias = true;
  paint.join = canvas::Join::kRound;
  paint.cap = canvas::Cap::kRound;
  return paint;
}
