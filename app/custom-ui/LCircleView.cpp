/*
 * Paints a circle centred in the widget and, in the derived class, a count on top of it. The
 * setters defined here store a value and request a repaint; the paint handlers then read the
 * stored fields, with CircleRect supplying the geometry.
 */
#include "LCircleView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>

#include "Utilities/ZTAssets.h"
#include "ZTShadow.h"

LCircleView::LCircleView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void LCircleView::setFill(bool fill) {
  fill_ = fill;
  update();
}

void LCircleView::setTintColor(const QColor& colour) {
  tintColor_ = colour;
  update();
}

QRectF LCircleView::CircleRect() const {
  const double d = std::min(width(), height());
  const QRectF square(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d);
  // Half the line width is taken off each side so the stroke stays inside the widget. For 20 by 30
  // with a line of 2, the square (0, 5, 20, 20) becomes (1, 6, 18, 18).
  const double inset = lineWidth_ > 0 ? lineWidth_ / 2 : 0.5;
  return square.adjusted(inset, inset, -inset, -inset);
}

void LCircleView::paintEvent(QPaintEvent*) {
  if (!tintColor_.isValid()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath circle;
  circle.addEllipse(CircleRect());
  const double width = lineWidth_ > 0 ? lineWidth_ : 1;
  QPainterPath shape = circle;
  if (!fill_) {
    // An outlined circle casts a ring-shaped shadow, so the stroke is turned into an area first.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    shape = stroker.createStroke(circle);
  }
  // Drawn before the circle, which then covers the shadow.
  if (shadowColor_.isValid())
    ZTShadow::DrawDropShadow(painter, shape, {shadowColor_, shadowOffset_, shadowBlur_}, tintColor_.alphaF());
  if (fill_) {
    painter.fillPath(circle, tintColor_);
  } else {
    painter.setPen(QPen(tintColor_, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(circle);
  }
}

void LCountCircleView::setCount(qint64 count) {
  count_ = count;
  update();
}

QString LCountCircleView::CountText() const {
  if (count_ < 1) return {};
  return count_ > 99 ? QStringLiteral("99+") : QString::number(count_);
}

void LCountCircleView::paintEvent(QPaintEvent* event) {
  // The base handler's painter ends when it returns, before a second one opens on the same widget.
  LCircleView::paintEvent(event);
  const QString text = CountText();
  if (text.isEmpty()) return;
  QFont font = countFont_.value_or(QFont());
  if (!countFont_) font.setPixelSize(9);
  QPainter painter(this);
  painter.setFont(font);
  painter.setPen(countColor_.isValid() ? countColor_ : ZTSystemTextColor());
  const QSizeF size = QFontMetricsF(font).boundingRect(QRectF(rect()), Qt::AlignCenter, text).size();
  const QRectF box(width() / 2.0 - size.width() / 2, height() / 2.0 - size.height() / 2, size.width(), size.height());
  painter.drawText(box, Qt::AlignCenter, text);
}
