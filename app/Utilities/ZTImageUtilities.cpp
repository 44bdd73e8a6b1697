/*
 * Scales a picture to cover a target without distortion, cutting the overhang evenly from both
 * sides, and formats a size as text.
 */
#include "ZTImageUtilities.h"

#include <QPainter>

#include <cmath>

QRectF ZTAspectFillSourceRect(QSizeF source, QSizeF target) {
  const float fx = float(target.width() / source.width());
  const float fy = float(target.height() / source.height());
  QSizeF region;
  // The larger of the two scales covers the target, and the other side is then cropped. Source 400
  // × 200 into 100 × 100: fx is 0.25 and fy 0.5, so the region is 200 × 200 at (100, 0).
  if (fy >= fx) region = QSizeF(std::floor(target.width() / fy), source.height());
  else region = QSizeF(source.width(), std::floor(target.height() / fx));
  return QRectF(QPointF(std::floor((source.width() - region.width()) / 2), std::floor((source.height() - region.height()) / 2)),
                region);
}

QImage ZTAspectFillImage(const QImage& source, QSizeF target) {
  if (source.isNull() || target.isEmpty()) return {};
  const qreal ratio = source.devicePixelRatio();
  QImage image((target * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  const QRectF part = ZTAspectFillSourceRect(source.deviceIndependentSize(), target);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The region is in points, but drawImage reads its source rectangle in pixels: at ratio 2, (100,
  // 0) becomes (200, 0).
  painter.drawImage(QRectF(QPointF(), target), source,
                    QRectF(part.topLeft() * ratio, part.size() * ratio));
  return image;
}

QString ZTResolutionText(double width, double height) {
  return QString::asprintf("%4ld × %4ld", long(std::trunc(width)), long(std::trunc(height)));
}
