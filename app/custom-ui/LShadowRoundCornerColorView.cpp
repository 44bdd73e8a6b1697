/*
 * Paints rounded panels with optional edge lines and shadows, both onto widgets and into an image.
 * Drawing starts with Prepared, which turns the painter to y-from-the-bottom coordinates, and the
 * paths, arcs and margins after it are given in that system. ShapePath, OuterLinesPath and
 * InnerLinesPath build paths from a rectangle, a radius and bit masks without reading widget
 * state, so the widgets and LShadowRoundCornerImage can draw on the same geometry. Paint order
 * matters, since a later fill covers the lines and shadows beneath it. The shadow views at the end
 * build their own panels and hand the corner radius to the shadow as well.
 */
#include "LShadowRoundCornerColorView.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>

#include "Utilities/ZTAssets.h"
#include "ZTDrawing.h"
#include "ZTViewGeometry.h"

namespace {

using View = LShadowRoundCornerColorView;

// The upward system's edges of a rectangle: QRectF's top() is the lower edge here.
struct Edges {
  // For a rectangle at y 4 with height 86, y0 is 4 (the lower edge) and y1 is 90 (the upper edge).
  double x0, x1, y0, y1;
  explicit Edges(const QRectF& r) : x0(r.left()), x1(r.right()), y0(r.top()), y1(r.bottom()) {}
};

// An arc in the upward system, angles counter-clockwise from the +x axis, joined to the path's
// current point by a line as the platform's arcs are.
void ArcUp(QPainterPath& path, QPointF centre, double r, double fromDeg, double toDeg) {
  // Qt measures arc angles for a y axis that points down, so both start and sweep are negated.
  // From 270 to 360 becomes start -270, sweep -90: the arc runs from the lowest point of the
  // circle to its rightmost one.
  path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -fromDeg, -(toDeg - fromDeg));
}

// The pen is one unit wide and centred on the path, which is why the line builders shift their
// paths by half units. Pen and brush stay changed on the painter afterwards; the fills here pass
// their own colour or gradient and do not depend on them.
void StrokeUpward(QPainter& painter, const QPainterPath& path, const QColor& colour) {
  painter.setPen(QPen(colour, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

// The shadow has to come first so that the fill lies on top of it. The fill colour's alpha goes
// along with the shadow call.
void FillWithShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, const ZTShadowStyle& shadow) {
  ZTShadow::DrawDropShadow(painter, path, shadow, colour.alphaF());
  painter.fillPath(path, colour);
}

// Must run once per painter, before any drawing; height is that of the whole surface, as the flip
// is taken about it.
QPainter& Prepared(QPainter& painter, double height) {
  painter.setRenderHint(QPainter::Antialiasing);
  ZTFlip(painter, height);
  return painter;
}

}  // namespace

// ---- LShadowRoundCornerColorView ----

QRectF LShadowRoundCornerColorView::backgroundDrawingRect() const {
  // The y origin is the bottom inset because y counts upward: with height 100, top inset 10 and
  // bottom inset 4 the rectangle spans y 4 to 90. Nothing is clamped, so the insets must leave a
  // positive size.
  return {insets_.left(), insets_.bottom(), width() - insets_.left() - insets_.right(),
          height() - insets_.top() - insets_.bottom()};
}

// Walks the outline from the top-left corner along the top, down the right side and back along the
// bottom, with a curve at corners in the mask and a plain point at the others. The radius is used
// as given, so a side with two rounded corners needs a length of at least 2r.
QPainterPath LShadowRoundCornerColorView::ShapePath(const QRectF& rect, double r, int mask) {
  QPainterPath path;
  if (r == 0 || mask == 0) {
    path.addRect(rect);
    return path;
  }
  if (mask == 15) return ZTRoundedRectPath(rect, r);
  const Edges e(rect);
  // Distance of the curves' control points from the square corner. With r = 10 the top-left curve
  // leaves the side 10 below the corner, is pulled towards points 4 away from it, and meets the
  // top 10 to its right.
  const double k = 0.4 * r;
  if (mask & kTopLeft) {
    path.moveTo(e.x0, e.y1 - r);
    path.cubicTo(e.x0, e.y1 - k, e.x0 + k, e.y1, e.x0 + r, e.y1);
  } else {
    path.moveTo(e.x0, e.y1);
  }
  if (mask & kTopRight) {
    path.lineTo(e.x1 - r, e.y1);
    path.cubicTo(e.x1 - k, e.y1, e.x1, e.y1 - k, e.x1, e.y1 - r);
  } else {
    path.lineTo(e.x1, e.y1);
  }
  if (mask & kBottomRight) {
    path.lineTo(e.x1, e.y0 + r);
    path.cubicTo(e.x1, e.y0 + k, e.x1 - 0.6 * r, e.y0, e.x1 - r, e.y0);
  } else {
    path.lineTo(e.x1, e.y0);
  }
  if (mask & kBottomLeft) {
    path.lineTo(e.x0 + r, e.y0);
    path.cubicTo(e.x0 + k, e.y0, e.x0, e.y0 + k, e.x0, e.y0 + r);
  } else {
    path.lineTo(e.x0, e.y0);
  }
  // Returns to the very point the path started from, which depends on whether the top-left corner
  // is rounded.
  path.lineTo(e.x0, (mask & kTopLeft) ? e.y1 - r : e.y1);
  path.closeSubpath();
  return path;
}

// Builds open runs for stroking, one started per requested edge, half a unit outside the
// rectangle: with x0 = 10 the left line lies at 9.5 and a one-unit pen covers 9 to 10. An edge
// draws the rounded corner it starts from, and the one it ends at only if the next edge is absent,
// so neighbouring edges do not draw a corner twice.
QPainterPath LShadowRoundCornerColorView::OuterLinesPath(const QRectF& rect, double r, int corners, int edges) {
  QPainterPath path;
  if (edges == 0) return path;
  const Edges e(rect);
  const double ox0 = e.x0 - 0.5, ox1 = e.x1 + 0.5, oy0 = e.y0 - 0.5, oy1 = e.y1 + 0.5, k = 0.4 * r;
  // With the full edge mask the outline is one closed rounded rectangle and the corner mask is not
  // consulted.
  if (edges == 15) return ZTRoundedRectPath(QRectF(ox0, oy0, ox1 - ox0, oy1 - oy0), r);
  const bool tl = corners & kTopLeft, tr = corners & kTopRight, br = corners & kBottomRight, bl = corners & kBottomLeft;
  const bool top = edges & kTop, left = edges & kLeft, bottom = edges & kBottom, right = edges & kRight;
  if (top) {
    if (tl) {
      // With both left corners rounded and no left edge, the curve starts at x0 + 0.5 instead of
      // x0 - 0.5, so its loose end lies inside the shape.
      const double sx = (tl && bl && !left) ? ox0 + 1 : ox0;
      path.moveTo(sx, e.y1 - r);
      path.cubicTo(ox0, e.y1 - k, e.x0 + k, oy1, e.x0 + r, oy1);
    } else {
      path.moveTo(e.x0, oy1);
    }
    if (tr) {
      path.lineTo(e.x1 - r, oy1);
      // Without a right edge the line ends here, one unit inside the rectangle, where a background
      // painted later covers its tail.
      if (!right) path.cubicTo(e.x1 - k, oy1, e.x1 - 1, e.y1 - k, e.x1 - 1, e.y1 - r);
    } else {
      path.lineTo(e.x1, oy1);
    }
  }
  if (right) {
    if (tr) {
      const double sy = (tr && tl && !top) ? oy1 - 1 : oy1;
      path.moveTo(e.x1 - r, sy);
      path.cubicTo(e.x1 - k, oy1, ox1, e.y1 - k, ox1, e.y1 - r);
    } else {
      path.moveTo(ox1, e.y1);
    }
    if (br) {
      path.lineTo(ox1, e.y0 + r);
      if (!bottom) path.cubicTo(ox1, e.y0 + k, e.x1 - k, e.y0 + 1, e.x1 - r, e.y0 + 1);
    } else {
      path.lineTo(ox1, e.y0);
    }
  }
  if (bottom) {
    if (br) {
      const double sx = (br && tr && right) ? ox1 : ox1 - 1;
      path.moveTo(sx, oy0 + r);
      path.cubicTo(ox1, e.y0 + k, e.x1 - k, oy0, e.x1 - r, oy0);
    } else {
      path.moveTo(e.x1, oy0);
    }
    if (bl) {
      path.lineTo(e.x0 + r, oy0);
      if (!left) path.cubicTo(e.x0 + k, oy0, e.x0 + 1, e.y0 + k, e.x0 + 1, e.y0 + r);
    } else {
      path.lineTo(e.x0, oy0);
    }
  }
  if (left) {
    if (bl) {
      const double sy = (bl && br && !bottom) ? oy0 + 1 : oy0;
      const double ex = (bl && br) ? ox0 - 0.5 : ox0;
      path.moveTo(e.x0 + r, sy);
      path.cubicTo(e.x0 + k, oy0, ox0, e.y0 + k, ex, e.y0 + r);
    } else {
      path.moveTo(ox0, e.y0);
    }
    if (tl) {
      path.lineTo(ox0, e.y1 - r);
      if (!top) path.cubicTo(ox0, e.y1 - k, e.x0 + r, e.y1 - 1, e.x0 + r, e.y1 - 1);
    } else {
      path.lineTo(ox0, e.y1);
    }
  }
  return path;
}

QPainterPath LShadowRoundCornerColorView::InnerLinesPath(const QRectF& rect, double r, int corners, int edges,
                                                         double d) {
  QPainterPath path;
  if (edges == 0) return path;
  const Edges e(rect);
  const double ix0 = e.x0 + d, ix1 = e.x1 - d, iy0 = e.y0 + d, iy1 = e.y1 - d, k = 0.4 * r;
  if (edges == 15) return ZTRoundedRectPath(QRectF(ix0, iy0, ix1 - ix0, iy1 - iy0), r);
  const bool tl = corners & kTopLeft, tr = corners & kTopRight, br = corners & kBottomRight, bl = corners & kBottomLeft;
  const bool top = edges & kTop, left = edges & kLeft, bottom = edges & kBottom, right = edges & kRight;
  if (top) {
    if (tl) {
      path.moveTo(ix0, e.y1 - r);
      path.cubicTo(ix0, e.y1 - k, e.x0 + k, iy1, e.x0 + r, iy1);
    } else {
      path.moveTo(ix0, iy1);
    }
    if (tr) {
      path.lineTo(e.x1 - r, iy1);
      if (!right) path.cubicTo(e.x1 - k, iy1, ix1, e.y1 - k, ix1, e.y1 - r);
    } else {
      path.lineTo(ix1, iy1);
    }
  }
  if (right) {
    if (tr) {
      path.moveTo(e.x1 - r, iy1);
      path.cubicTo(e.x1 - k, iy1, ix1, e.y1 - k, ix1, e.y1 - r);
    } else {
      path.moveTo(ix1, iy1);
    }
    if (br) {
      path.lineTo(ix1, e.y0 + r);
      if (!bottom) path.cubicTo(ix1, e.y0 + k, e.x1 - k, iy0, e.x1 - r, iy0);
    } else {
      path.lineTo(ix1, iy0);
    }
  }
  if (bottom) {
    if (br) {
      path.moveTo(ix1, e.y0 + r);
      path.cubicTo(ix1, e.y0 + k, e.x1 - k, iy0, e.x1 - r, iy0);
    } else {
      path.moveTo(ix1, iy0);
    }
    if (bl) {
      path.lineTo(e.x0 + r, iy0);
      if (!left) path.cubicTo(e.x0 + k, iy0, ix0, e.y0 + r, ix0, e.y0 + r);
    } else {
      path.lineTo(ix0, iy0);
    }
  }
  if (left) {
    if (bl) {
      path.moveTo(e.x0 + r, iy0);
      path.cubicTo(e.x0 + k, iy0, ix0, e.y0 + k, ix0, e.y0 + r);
    } else {
      path.moveTo(ix0, iy0);
    }
    if (tl) {
      path.lineTo(ix0, e.y1 - r);
      if (!top) path.cubicTo(ix0, e.y1 - k, e.x0 + k, iy1, e.x0 + r, iy1);
    } else {
      path.lineTo(ix0, iy1);
    }
  }
  return path;
}

// An invalid colour or an empty edge mask switches these lines off.
void LShadowRoundCornerColorView::drawOuterShadow(QPainter& painter) {
  if (!outerShadowColor_.isValid() || outerShadowPosition_ == 0) return;
  StrokeUpward(painter, OuterLinesPath(backgroundDrawingRect(), cornerRadius_, cornerPosition_, outerShadowPosition_),
               outerShadowColor_);
}

void LShadowRoundCornerColorView::drawInnerShadow(QPainter& painter) {
  if (!innerShadowColor_.isValid() || innerShadowPosition_ == 0) return;
  StrokeUpward(painter,
               InnerLinesPath(backgroundDrawingRect(), cornerRadius_, cornerPosition_, innerShadowPosition_, 0.5),
               innerShadowColor_);
}

void LShadowRoundCornerColorView::drawBackground(QPainter& painter) {
  if (!backgroundColor_.isValid()) return;
  painter.fillPath(ShapePath(backgroundDrawingRect(), cornerRadius_, cornerPosition_), backgroundColor_);
}

void LShadowRoundCornerColorView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  Prepared(painter, height());
  drawOuterShadow(painter);
  drawInnerShadow(painter);
  drawBackground(painter);
}

// Draws the same shape as the widget without needing one. The size is rounded for the image but
// used unrounded for the flip and the rectangle, so whole numbers keep the two aligned.
QImage LShadowRoundCornerImage(const QColor& background, int cornerMask, const QColor& innerColour, int innerEdges,
                               const QColor& outerColour, int outerEdges, const QSizeF& size, double radius,
                               const QMarginsF& insets) {
  QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it has to be cleared before blending onto it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  Prepared(painter, size.height());
  const QRectF r(insets.left(), insets.bottom(), size.width() - insets.left() - insets.right(),
                 size.height() - insets.top() - insets.bottom());
  if (outerColour.isValid() && outerEdges != 0)
    StrokeUpward(painter, View::OuterLinesPath(r, radius, cornerMask, outerEdges), outerColour);
  if (background.isValid()) painter.fillPath(View::ShapePath(r, radius, cornerMask), background);
  // These lines lie within the filled shape, so they must follow the background or it would cover
  // them.
  if (innerColour.isValid() && innerEdges != 0)
    StrokeUpward(painter, View::InnerLinesPath(r, radius, cornerMask, innerEdges, 1.0), innerColour);
  return image;
}

// ---- LShadowRoundCornerColorViewNew ----

void LShadowRoundCornerColorViewNew::setCornerPosition(int mask) {
  cornerPosition_ = mask;
  update();
}

QRectF LShadowRoundCornerColorViewNew::drawingRect() const {
  const QSizeF a = innerShadow_.offset, b = outerShadow_.offset;
  // Starting from 0 keeps a margin from going negative. Horizontally, shadow offsets of 2 and -1
  // give a right margin of 2 and a left margin of 1, so the shape becomes 3 narrower. Just the
  // offsets are counted, not how far a shadow spreads.
  const double down = std::max({0.0, -a.height(), -b.height()});
  const double left = std::max({0.0, -a.width(), -b.width()});
  const double up = std::max({0.0, a.height(), b.height()});
  const double right = std::max({0.0, a.width(), b.width()});
  return {left, up, width() - left - right, height() - up - down};
}

QPainterPath LShadowRoundCornerColorViewNew::backgroundBezierPath() const {
  return LShadowRoundCornerColorView::ShapePath(drawingRect(), cornerRadius_, cornerPosition_);
}

void LShadowRoundCornerColorViewNew::Draw(QPainter& painter) const {
  const QPainterPath shape = backgroundBezierPath();
  // As a context's shadow: the last one set applies to every later fill and stroke.
  ZTShadowStyle current = innerShadow_;
  if (backgroundColor_.isValid()) FillWithShadow(painter, shape, backgroundColor_, current);
  // A null outer shadow leaves the inner one in force, so the second fill and the border cast that
  // one again.
  if (!outerShadow_.isNull()) current = outerShadow_;
  // This second fill blends over the first: a background of alpha 0.5 reaches 0.75 (1 - 0.5 ×
  // 0.5), shadows aside.
  if (backgroundColor_.isValid()) FillWithShadow(painter, shape, backgroundColor_, current);
  if (borderColor_.isValid()) {
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    // The border is turned into an outline first so that the line casts the shadow, not the whole
    // shape. The stroker's width must match the pen width in StrokeUpward.
    ZTShadow::DrawDropShadow(painter, stroker.createStroke(shape), current, borderColor_.alphaF());
    StrokeUpward(painter, shape, borderColor_);
  }
}

void LShadowRoundCornerColorViewNew::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Prepared(painter, height());
  Draw(painter);
}

// ---- ZTShadowView family ----

ZTShadowView::ZTShadowView(QWidget* parent) : QWidget(parent) {
  shadowColor_ = ZTNamedColor(QStringLiteral("OptionOuterShadowColor"));
  fillColor_ = ZTNamedColor(QStringLiteral("OptionParamsBackground"));
}

ZTInShadowView::ZTInShadowView(QWidget* parent) : ZTShadowView(parent) {
  // Runs after the base constructor and so replaces the outer shadow colour set there.
  setShadowColor(ZTNamedColor(QStringLiteral("OptionInnerShadowColor")));
  setFillColor(ZTNamedColor(QStringLiteral("OptionParamsBackground")));
}

void ZTInShadowView::paintEvent(QPaintEvent*) {
  const double r = cornerRadius();
  // The radius is also the margin: a 100 by 60 view with r = 5 gets a 90 by 50 panel at (5, 5). As
  // the margin is equal on all sides, Qt's rect() needs no conversion to the upward system.
  const QPainterPath panel = ZTRoundedRectPath(QRectF(rect()).adjusted(r, r, -r, -r), r);
  QPainter painter(this);
  Prepared(painter, height());
  if (fillColor().isValid()) painter.fillPath(panel, fillColor());
  ZTShadow::DrawInnerShadow(painter, panel, shadowColor(), r);
}

void ZTOutShadowView::paintEvent(QPaintEvent*) {
  const double r = cornerRadius();
  const QPainterPath panel = ZTRoundedRectPath(QRectF(rect()).adjusted(r, r, -r, -r), r);
  QPainter painter(this);
  Prepared(painter, height());
  // The margin of r leaves room for the shadow around the panel. Without a valid fill colour no
  // shadow is drawn either, unlike in ZTInShadowView.
  if (fillColor().isValid()) FillWithShadow(painter, panel, fillColor(), {shadowColor(), {0, 0}, r});
}

void ZTMainOptionShadowView::paintEvent(QPaintEvent*) {
  const double w = width(), h = height(), r = cornerRadius();
  QPainter painter(this);
  Prepared(painter, h);
  // The starting colour at the top.
  QLinearGradient strip(QPointF(w - 5, h), QPointF(w - 5, 0));
  strip.setColorAt(0, QColor(55, 55, 55));
  strip.setColorAt(1, QColor(77, 77, 77));
  // The strip is 10 wide, but the panel drawn next reaches to w - 5 and covers its left half where
  // it is filled.
  painter.fillRect(QRectF(w - 10, 0, 10, h), strip);

  // A panel whose left side lies outside the view, its right corners rounded.
  QPainterPath panel;
  // Starting at -r keeps the panel's left edge, and the inner shadow along it, out of sight.
  panel.moveTo(-r, 1);
  ArcUp(panel, {w - 5 - r, 1 + r}, r, 270, 360);
  ArcUp(panel, {w - 5 - r, h - 1 - r}, r, 0, 90);
  panel.lineTo(-r, h - 1);
  panel.closeSubpath();
  if (fillColor().isValid()) painter.fillPath(panel, fillColor());
  painter.save();
  // Keeps the inner shadow within the panel's bounds. The clip must be undone before the two lines
  // below, which run at y 0 and h while the panel spans 1 to h - 1.
  painter.setClipRect(panel.boundingRect());
  ZTShadow::DrawInnerShadow(painter, panel, shadowColor(), r);
  painter.restore();

  QPainterPath lower;
  lower.moveTo(-r, 0);
  ArcUp(lower, {w - 5 - r, r}, r, 270, 360);
  // An alpha of 0.2 × 255 = 51, a faint white.
  StrokeUpward(painter, lower, QColor(255, 255, 255, qRound(0.2 * 255)));
  QPainterPath upper;
  upper.moveTo(w - 5, h - r);
  ArcUp(upper, {w - 5 - r, h - r}, r, 0, 90);
  upper.lineTo(-r, h);
  StrokeUpward(painter, upper, QColor(75, 75, 75));
}

void ZTMainOptionTopView::paintEvent(QPaintEvent* event) {
  const double w = width(), h = height(), r = cornerRadius();
  QPainter painter(this);
  Prepared(painter, h);
  // The event's rectangle is in Qt's downward system and must be converted before it is used with
  // the flipped painter.
  const QRectF dirty = ZTFromQtRect(QRectF(event->rect()), h).intersected(QRectF(rect()));
  painter.fillRect(dirty, QColor(22, 22, 22));
  QPainterPath path;
  path.moveTo(2, 0);
  path.lineTo(2 + w - r, 0);
  path.lineTo(2 + w - r, h - r);
  // ArcUp also adds the top edge, as a line to the arc's start. With w = 100, h = 40 and r = 10
  // that line runs from (92, 30) to (12, 30), the arc ends at (2, 20), and closing the path draws
  // the left side. The top stays r below the view's edge, which leaves room for the shadow there.
  ArcUp(path, {2 + r, h - 2 * r}, r, 90, 180);
  path.closeSubpath();
  if (fillColor().isValid()) FillWithShadow(painter, path, fillColor(), {shadowColor(), {0, 0}, r});
}
