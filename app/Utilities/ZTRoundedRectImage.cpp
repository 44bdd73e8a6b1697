/*
 * Paints a filled rounded rectangle, measured in points, onto a pixel buffer, and parses colour
 * text.
 */
#include "Utilities/ZTRoundedRectImage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

QImage ZTRoundedRectImage(const QColor& colour, double width, double height, double radius, double pixelRatio) {
  if (width <= 0 || height <= 0) return QImage();
  // Rounded up so that a fraction keeps its pixel: 10.5 points at ratio 1 give 11.
  QImage image(int(std::ceil(width * pixelRatio)), int(std::ceil(height * pixelRatio)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, pixelRatio > 1);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
  painter.fillPath(path, colour);
  return image;
}

QColor ZTColorFromHex(const QString& text) {
  if (text.size() != 8 || !text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) return QColor();
  bool ok = false;
  const uint value = text.mid(2).toUInt(&ok, 16);
  if (!ok) return QColor();
  // 0xFF8000 gives red 255, green 128 and blue 0; alpha defaults to opaque.
  return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}
