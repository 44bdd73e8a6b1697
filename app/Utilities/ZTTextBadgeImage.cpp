/*
 * Paints a badge into a new transparent image: the rounded background first, then the icon and the
 * title as one vertically centred stack. Unsupported layouts and sizes that round up to less than
 * one pixel give a null image before any painter exists.
 */
#include "Utilities/ZTTextBadgeImage.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Utilities/ZTUtilities.h"

QImage ZTTextBadgeImage(const QColor& background, const QImage& icon, const QString& title, const QFont& font,
                        const QColor& titleColour, int layout, double width, double height, double cornerRadius) {
  if (layout != kZTBadgeLayoutIconAboveTitle) {
    ZTLogPrint(3, __FILE__, __LINE__, "Badge layout %d is not drawn", layout);
    return {};
  }
  // The image rounds up while the shape keeps the exact size: a width of 100.5 gives 101 pixel
  // columns, the last one half covered by the antialiased edge.
  const int pixelWidth = static_cast<int>(std::ceil(width));
  const int pixelHeight = static_cast<int>(std::ceil(height));
  if (pixelWidth < 1 || pixelHeight < 1) return {};
  QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, which would show outside the rounded corners.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, width, height), cornerRadius, cornerRadius);
  painter.fillPath(shape, background);

  const QFontMetricsF metrics(font);
  const QSizeF titleSize(metrics.horizontalAdvance(title), metrics.height());
  const QSizeF iconSize = icon.isNull() ? QSizeF() : icon.deviceIndependentSize();
  constexpr double kGap = 4;
  const double total = iconSize.height() + (icon.isNull() || title.isEmpty() ? 0 : kGap) + titleSize.height();
  // With height 60, a 32 high icon and a 16 high title, total is 52, so the icon starts at 4 and
  // the title at 40.
  double top = (height - total) / 2;
  if (!icon.isNull()) {
    painter.drawImage(QRectF((width - iconSize.width()) / 2, top, iconSize.width(), iconSize.height()), icon);
    top += iconSize.height() + kGap;
  }
  if (!title.isEmpty()) {
    painter.setFont(font);
    painter.setPen(titleColour);
    painter.drawText(QRectF(0, top, width, titleSize.height()), Qt::AlignHCenter | Qt::AlignTop, title);
  }
  painter.end();
  return image;
}
