/*
 * Strokes a dashed rounded frame, inset from the widget's edges, while the border is switched on.
 */
#include "ZTDashBorderView.h"

#include <QPainter>

#include "ZTDrawing.h"

void ZTDashBorderView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!displayBorder_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  ZTFlip(painter, height());
  QPen pen(QColor::fromRgbF(0.184, 0.184, 0.184), 1);
  // Dash lengths count in pen widths; at width 1 they are 5 units on, 5 off.
  pen.setDashPattern({5, 5});
  pen.setDashOffset(1);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(ZTRoundedRectPath(QRectF(rect()).adjusted(10, 2, -10, -2), 5));
}
