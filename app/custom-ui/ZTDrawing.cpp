/*
 * Places images, text and rounded shapes given in upward coordinates onto a painter whose y axis
 * may or may not be flipped. The image and text helpers take a flip back out before drawing, so
 * pictures and glyphs are not mirrored, and restore the painter afterwards. The three-part image
 * is built from three calls of the single image helper and relies on it to skip empty pieces.
 */
#include "ZTDrawing.h"

#include <QImage>

#include <algorithm>

#include "ZTViewGeometry.h"

void ZTDrawImageUpward(QPainter& painter, const QImage& image, const QRectF& upward, double viewHeight,
                       QPainter::CompositionMode mode, qreal opacity) {
  if (image.isNull() || upward.isEmpty()) return;
  painter.save();
  const QTransform world = painter.worldTransform();
  // Undo only a flip of our own: the painter may carry an outer transform (an image of a view).
  if (world.m22() < 0) painter.setWorldTransform(QTransform(world).scale(1, -1).translate(0, -viewHeight));
  painter.setCompositionMode(mode);
  // Multiplied rather than replaced, so a painter already at 0.5 draws an image of opacity 0.5 at
  // 0.25.
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawImage(ZTToQtRect(upward, viewHeight), image);
  painter.restore();
}

void ZTDrawTextUpward(QPainter& painter, const QString& text, const QRectF& upward, double viewHeight, int flags) {
  painter.save();
  const QTransform world = painter.worldTransform();
  if (world.m22() < 0) painter.setWorldTransform(QTransform(world).scale(1, -1).translate(0, -viewHeight));
  painter.drawText(ZTToQtRect(upward, viewHeight), flags, text);
  painter.restore();
}

void ZTDrawThreePartHorizontal(QPainter& painter, const QRectF& r, double viewHeight, const QImage& left,
                               const QImage& centre, const QImage& right, QPainter::CompositionMode mode) {
  auto capWidth = [&](const QImage& image) {
    if (image.isNull()) return 0.0;
    const QSizeF size = image.deviceIndependentSize();
    return size.height() > 0 ? size.width() * r.height() / size.height() : 0.0;
  };
  // Each cap gets at most half the width, so the two never overlap. A 10 by 20 cap in a rectangle
  // 40 high wants 20; if the rectangle is 30 wide it gets 15, and the centre is left with nothing.
  const double lw = std::min(capWidth(left), r.width() / 2);
  const double rw = std::min(capWidth(right), r.width() / 2);
  ZTDrawImageUpward(painter, left, QRectF(r.x(), r.y(), lw, r.height()), viewHeight, mode);
  ZTDrawImageUpward(painter, centre, QRectF(r.x() + lw, r.y(), r.width() - lw - rw, r.height()), viewHeight, mode);
  ZTDrawImageUpward(painter, right, QRectF(r.right() - rw, r.y(), rw, r.height()), viewHeight, mode);
}

QPainterPath ZTRoundedRectPath(const QRectF& r, double radius) {
  QPainterPath path;
  if (radius <= 0) {
    path.addRect(r);
    return path;
  }
  // Limits the radius so that opposite corners cannot cross: 10 in a 100 by 12 rectangle becomes
  // 6.
  radius = std::min({radius, r.width() / 2, r.height() / 2});
  // A circular arc would need about 0.45 of the radius here; 0.4 pulls the curve slightly further
  // into the corner.
  const double k = 0.4 * radius;
  const double x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
  path.moveTo(x0 + radius, y0);
  path.lineTo(x1 - radius, y0);
  path.cubicTo(x1 - k, y0, x1, y0 + k, x1, y0 + radius);
  path.lineTo(x1, y1 - radius);
  path.cubicTo(x1, y1 - k, x1 - k, y1, x1 - radius, y1);
  path.lineTo(x0 + radius, y1);
  path.cubicTo(x0 + k, y1, x0, y1 - k, x0, y1 - radius);
  path.lineTo(x0, y0 + radius);
  path.cubicTo(x0, y0 + k, x0 + k, y0, x0 + radius, y0);
  path.closeSubpath();
  return path;
}
