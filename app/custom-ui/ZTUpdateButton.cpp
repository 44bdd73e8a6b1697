/*
 * Paints two push buttons by hand instead of leaving them to the platform style. The first keeps
 * its hover state in a cell object: entering and leaving set a flag and ask for a repaint, and the
 * paint takes the opacity of its fill from that flag and from the pressed state. The second holds
 * an image and a title colour, and its setters ask for a repaint in the same way.
 */
#include "custom-ui/ZTUpdateButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "Utilities/ZTAssets.h"

ZTUpdateButtonCell::ZTUpdateButtonCell() : backgroundColor(ZTNamedColor(QStringLiteral("ApplicationThemeColorOrange"))) {}

void ZTUpdateButtonCell::drawBezel(QPainter& painter, const QRectF& frame, bool highlighted) const {
  QColor fill = backgroundColor;
  // Multiplied, not set, so a background that is already translucent stays in proportion: alpha
  // 0.5 while pressed gives 0.5 × 0.7 = 0.35.
  fill.setAlphaF(fill.alphaF() * bezelAlpha(highlighted));
  QPainterPath path;
  path.addRoundedRect(frame, 3, 3);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, fill);
}

ZTUpdateButton::ZTUpdateButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
  setAttribute(Qt::WA_Hover);
}

QSize ZTUpdateButton::sizeHint() const {
  const QSize size = fontMetrics().size(Qt::TextSingleLine, text());
  return {size.width() + 8, size.height() + 4};
}

void ZTUpdateButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  cell_.drawBezel(painter, QRectF(rect()), isDown());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
}

void ZTUpdateButton::enterEvent(QEnterEvent* event) {
  cell_.mouseOver = true;
  update();
  QPushButton::enterEvent(event);
}

void ZTUpdateButton::leaveEvent(QEvent* event) {
  cell_.mouseOver = false;
  update();
  QPushButton::leaveEvent(event);
}

void ZTOverlapImageButton::setImage(const QImage& image) {
  image_ = image;
  update();
}

void ZTOverlapImageButton::setTitleColor(const QColor& colour) {
  titleColor_ = colour;
  update();
}

QSize ZTOverlapImageButton::sizeHint() const {
  const QSize size = fontMetrics().size(Qt::TextSingleLine, text());
  return {size.width() + 4, size.height() + 4};
}

void ZTOverlapImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!image_.isNull()) painter.drawImage(QRectF(rect()), image_);
  // Until a valid colour has been set, the title takes the palette's button text colour.
  painter.setPen(titleColor_.isValid() ? titleColor_ : palette().color(QPalette::ButtonText));
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter, text());
}
