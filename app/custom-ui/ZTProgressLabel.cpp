/*
 * Paints a text label with a progress fill, and a tag variant whose corners can be slanted. The
 * plain label paints straight from its inset rectangle. The tag bases its geometry on drawingRect,
 * the widget less the room for shadow offsets: CutSize takes the slant from it, borderPath turns
 * mask and slant into the outline, and progressPath fits the fill to that outline. TextRect and
 * IconRect place the content on the same rectangle. The paths are not stored: a paint recomputes
 * them from the fields.
 */
#include "ZTProgressLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Utilities/ZTAssets.h"
#include "ZTDrawing.h"

namespace {

enum class CornerKind { kRounded, kChamfer, kSharp };

// The outline, going round from the left side's lower end: bottom-left, bottom-right, top-right,
// top-left (y grows downwards). Each corner is rounded (cubic, controls 0.4 r from the corner),
// chamfered by c or sharp.
QPainterPath Outline(const QRectF& rect, double r, double c, const CornerKind kinds[4]) {
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height(), k = 0.4 * r;
  QPainterPath path;
  auto to = [&](double px, double py) {
    // The first point opens the path and later ones draw edges, so the outline can start with
    // whichever kind the first corner has.
    if (path.elementCount() == 0) path.moveTo(px, py);
    else path.lineTo(px, py);
  };
  switch (kinds[0]) {  // bottom-left
    case CornerKind::kChamfer: to(x, y + h - c); to(x + c, y + h); break;
    case CornerKind::kSharp: to(x, y + h); break;
    // With r = 10 in an 80 by 20 rectangle at the origin, the curve runs from (0, 10) to (10, 20)
    // with controls (0, 16) and (4, 20).
    case CornerKind::kRounded: to(x, y + h - r); path.cubicTo(x, y + h - k, x + k, y + h, x + r, y + h); break;
  }
  switch (kinds[1]) {  // bottom-right
    case CornerKind::kChamfer: to(x + w - c, y + h); to(x + w, y + h - c); break;
    case CornerKind::kSharp: to(x + w, y + h); break;
    case CornerKind::kRounded: to(x + w - r, y + h); path.cubicTo(x + w - k, y + h, x + w, y + h - k, x + w, y + h - r); break;
  }
  switch (kinds[2]) {  // top-right
    case CornerKind::kChamfer: to(x + w, y + c); to(x + w - c, y); break;
    case CornerKind::kSharp: to(x + w, y); break;
    case CornerKind::kRounded: to(x + w, y + r); path.cubicTo(x + w, y + k, x + w - k, y, x + w - r, y); break;
  }
  switch (kinds[3]) {  // top-left
    case CornerKind::kChamfer: to(x + c, y); to(x, y + c); break;
    case CornerKind::kSharp: to(x, y); break;
    case CornerKind::kRounded: to(x + r, y); path.cubicTo(x + k, y, x, y + k, x, y + r); break;
  }
  // Closing joins the top-left corner's end to the first point, which draws the left side.
  path.closeSubpath();
  return path;
}

// Corner order of Outline and the mask bit of each.
constexpr int kCornerBits[4] = {1, 2, 4, 8};

bool IsSingleCorner(int mask) { return mask == 1 || mask == 2 || mask == 4 || mask == 8; }

void Kinds(int mask, CornerKind kinds[4]) {
  for (int i = 0; i < 4; ++i) kinds[i] = (mask & kCornerBits[i]) ? CornerKind::kChamfer : CornerKind::kRounded;
  if (IsSingleCorner(mask)) {
    // The other corner of the cut end is sharp: one slant spans the end.
    const bool leftEnd = mask == 1 || mask == 8;
    // Mask 1 cuts bottom-left and makes top-left sharp: with a cut of 20 in an 80 by 20 rectangle,
    // the slant runs from (0, 0) to (20, 20).
    if (leftEnd) kinds[mask == 1 ? 3 : 0] = CornerKind::kSharp;
    else kinds[mask == 2 ? 2 : 1] = CornerKind::kSharp;
  }
}

// The shadow goes first so that the shape covers it. The colour's alpha scales the shadow too; an
// empty path draws neither.
void FillWithShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, const ZTShadowStyle& shadow) {
  ZTShadow::DrawDropShadow(painter, path, shadow, colour.alphaF());
  painter.fillPath(path, colour);
}

}  // namespace

// ---- ZTProgressLabel ----

ZTProgressLabel::ZTProgressLabel(QWidget* parent) : QLabel(parent) { makeLabel(); }

void ZTProgressLabel::makeLabel() {
  setTextInteractionFlags(Qt::NoTextInteraction);
  setFocusPolicy(Qt::NoFocus);
  textColor_ = ZTSystemTextColor();
}

// Stored without limits: the plain label caps it at 1 when painting, and for cut tags progressPath
// treats 1 and above as full, 0 and below as empty.
void ZTProgressLabel::setProgress(double progress) {
  progress_ = progress;
  update();
}

// The flags must match those of DrawText, or the box used for centring would not fit the wrapped
// lines. Empty text gives a default QSizeF, which is -1 by -1, so TextRect tests for empty text
// itself.
QSizeF ZTProgressLabel::TextSize() const {
  if (text().isEmpty()) return {};
  return QFontMetricsF(font()).boundingRect(QRectF(rect()), int(alignment()) | Qt::TextWordWrap, text()).size();
}

void ZTProgressLabel::DrawText(QPainter& painter, const QRectF& rect) const {
  painter.setFont(font());
  painter.setPen(textColor_);
  painter.drawText(rect, int(alignment()) | Qt::TextWordWrap, text());
}

void ZTProgressLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The border pen is centred on the path, so half of it falls outside; the inset keeps that half
  // within the widget.
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  const QPainterPath body = ZTRoundedRectPath(r, cornerRadius_);
  if (backgroundColor_.isValid()) painter.fillPath(body, backgroundColor_);
  if (bordered_ && borderColor_.isValid()) {
    painter.setPen(QPen(borderColor_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(body);
  }
  if (progressColor_.isValid())
    painter.fillPath(ZTRoundedRectPath(QRectF(r.x(), r.y(), std::min(progress_, 1.0) * r.width(), r.height()),
                                       cornerRadius_),
                     progressColor_);
  const double th = TextSize().height();
  DrawText(painter, QRectF(r.x(), (r.height() - th) / 2, r.width(), th));
}

// ---- ZTCutCornerProgressLabel ----

void ZTCutCornerProgressLabel::setCutCorner(int mask) {
  cutCorner_ = mask;
  update();
}

ZTShadowStyle ZTCutCornerProgressLabel::borderShadow(bool inner) const {
  const ZTShadowStyle& shadow = inner ? innerShadow_ : outerShadow_;
  return shadow.isNull() ? ZTShadowStyle() : shadow;
}

// Each side gives up the largest offset towards it. With offsets (2, -3) and (0, 1) the rectangle
// loses 2 on the right, 1 at the top and 3 at the bottom. The blur radius plays no part.
QRectF ZTCutCornerProgressLabel::drawingRect() const {
  const QSizeF a = innerShadow_.offset, b = outerShadow_.offset;
  const double left = std::max({0.0, -a.width(), -b.width()});
  const double right = std::max({0.0, a.width(), b.width()});
  const double top = std::max({0.0, a.height(), b.height()});  // a positive height lifts the shadow
  const double bottom = std::max({0.0, -a.height(), -b.height()});
  return QRectF(rect()).adjusted(left, top, -right, -bottom);
}

// In an 80 by 20 rectangle a single cut is 20, so its slant spans the height. With both corners of
// an end cut it is 10, so the two slants meet in a point halfway up.
double ZTCutCornerProgressLabel::CutSize() const {
  const QRectF d = drawingRect();
  const bool half = cutCorner_ == kAll || (matchCutCornerPosition(kBottomLeft | kTopLeft)) ||
                    (matchCutCornerPosition(kBottomRight | kTopRight));
  return (half ? 0.5 : 1.0) * std::min(d.width(), d.height());
}

QPainterPath ZTCutCornerProgressLabel::borderPath() const {
  CornerKind kinds[4];
  Kinds(cutCorner_, kinds);
  return Outline(drawingRect(), cornerRadius(), CutSize(), kinds);
}

QPainterPath ZTCutCornerProgressLabel::progressPath() const {
  const QRectF d = drawingRect();
  const double r = cornerRadius();
  const double x = d.x(), y = d.y(), w = d.width(), h = d.height();
  const double xp = x + progress() * w;
  if (cutCorner_ == 0) return ZTRoundedRectPath(QRectF(x, y, progress() * w, h), r);
  // Only the uncut tag, the four single cuts and kAll have a fill. Two cuts on one end, for
  // example, give an empty path.
  if (cutCorner_ != kAll && !IsSingleCorner(cutCorner_)) return {};
  const QPainterPath outline = borderPath();
  if (progress() >= 1) return outline;
  if (progress() <= 0) return {};
  const double k = 0.4 * r;
  const bool roundedRight = cutCorner_ == kBottomLeft || cutCorner_ == kTopLeft;
  const bool roundedLeft = cutCorner_ == kBottomRight || cutCorner_ == kTopRight;
  // Clipping here would slice through the rounded right corners. With w = 100, r = 10 and progress
  // 0.95, the outline is kept up to 90 and an end piece with both corners squeezed into the
  // remaining 5 is joined on.
  if (roundedRight && xp > x + w - r) {
    // The right corners squeezed into what is left of their span.
    const double avail = xp - (x + w - r);
    CornerKind kinds[4];
    Kinds(cutCorner_, kinds);
    QPainterPath left = Outline(QRectF(x, y, w, h), r, CutSize(), kinds).intersected(QPainterPath([&] {
      QPainterPath p;
      p.addRect(QRectF(x - 1, y - 1, w - r + 1, h + 2));
      return p;
    }()));
    QPainterPath end;
    end.moveTo(x + w - r, y + h);
    end.cubicTo(xp - 0.4 * avail, y + h, xp, y + h - k, xp, y + h - r);
    end.lineTo(xp, y + r);
    end.cubicTo(xp, y + k, xp - 0.4 * avail, y, x + w - r, y);
    end.closeSubpath();
    return left.united(end);
  }
  // The mirror case at the start: with w = 100, r = 10 and progress 0.04, both left corners are
  // squeezed into 4 points, keeping their height of r, and the right edge is straight.
  if (roundedLeft && xp < x + r) {
    const double avail = xp - x;
    QPainterPath start;
    start.moveTo(x, y + r);
    start.lineTo(x, y + h - r);
    start.cubicTo(x, y + h - k, x + 0.4 * avail, y + h, xp, y + h);
    start.lineTo(xp, y);
    start.cubicTo(x + 0.4 * avail, y, x, y + k, x, y + r);
    start.closeSubpath();
    return start;
  }
  QPainterPath clip;
  // Only the right edge of the clip should cut, so it is a point larger on the other three sides.
  clip.addRect(QRectF(x - 1, y - 1, xp - x + 1, h + 2));
  return outline.intersected(clip);
}

QRectF ZTCutCornerProgressLabel::TextRect() const {
  if (text().isEmpty()) return {};
  const QRectF d = drawingRect();
  const QSizeF t = TextSize();
  double tx = d.x() + d.width() / 2 - t.width() / 2;
  const double ty = d.y() + d.height() / 2 - t.height() / 2;
  const bool leftCuts = matchCutCornerPosition(kBottomLeft) || matchCutCornerPosition(kTopLeft);
  const bool rightCuts = matchCutCornerPosition(kBottomRight) || matchCutCornerPosition(kTopRight);
  // The text moves away from a slanted end by a quarter of the cut: 5 points for a cut of 20. Cuts
  // on both ends cancel out.
  if (leftCuts && !rightCuts) tx += CutSize() / 4;
  else if (rightCuts && !leftCuts) tx -= CutSize() / 4;
  // Centres icon, gap and text as one group: a 16-point icon moves the text right by 12, and
  // IconRect then starts 24 to the left of it.
  if (!labelIcon_.isNull()) tx += (labelIcon_.deviceIndependentSize().width() + 8) / 2;
  return {tx, ty, t.width(), t.height()};
}

QRectF ZTCutCornerProgressLabel::IconRect() const {
  const QRectF t = TextRect();
  if (labelIcon_.isNull() || t.isNull()) return {};
  const QSizeF icon = labelIcon_.deviceIndependentSize();
  return {t.x() - icon.width() - 8, t.y() + t.height() / 2 - icon.height() / 2, icon.width(), icon.height()};
}

void ZTCutCornerProgressLabel::paintEvent(QPaintEvent*) {
  // Without a background the tag draws nothing at all.
  if (!backgroundColor().isValid()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath outline = borderPath();
  // As a context's shadow, the last one set stays in effect for later fills.
  ZTShadowStyle current = borderShadow(true);
  // The background is filled once per shadow, so a translucent one builds up: an alpha of 0.5
  // covers 0.75 after both fills.
  FillWithShadow(painter, outline, backgroundColor(), current);
  if (!borderShadow(false).isNull()) current = borderShadow(false);
  FillWithShadow(painter, outline, backgroundColor(), current);
  // The progress fill casts the outer shadow if that has a colour, else the inner one.
  if (progressColor().isValid()) FillWithShadow(painter, progressPath(), progressColor(), current);

  const QRectF text = TextRect();
  if (!text.isNull()) {
    const QRectF icon = IconRect();
    if (!icon.isNull()) painter.drawImage(icon, labelIcon_);
    DrawText(painter, text);
  }
  // Drawn last so that neither fill covers it. An unset border colour means black here, not no
  // border.
  painter.setPen(QPen(borderColor().isValid() ? borderColor() : QColor(Qt::black), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
}
