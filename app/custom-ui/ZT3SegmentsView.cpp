#include "ZT3SegmentsView.h"

#include <QLinearGradient>
#include <QPainter>

#include "ZTDrawing.h"

void ZT3SegmentsView::setLayout(int layout) {
  layout_ = layout;
  update();
}

void ZT3SegmentsView::updateBackgroundWithGradient(const QGradientStops& gradient) {
  backgroundGradient_ = gradient;
  update();
}

QRectF ZT3SegmentsView::CapRect(const QImage& image, bool start) const {
  const double bw = width(), bh = height();
  const bool has = !image.isNull();
  const QSizeF size = has ? image.deviceIndependentSize() : QSizeF();
  const double iw = size.width(), ih = size.height();
  // The start cap of one layout sits where the end cap of the opposite one does.
  int side = layout_;
  if (!start) side = (layout_ + 2) % 4;
  switch (layout_ < 0 || layout_ > 3 ? -1 : side) {
    case kLeftToRight:  // at the left
      return has ? QRectF(0, 0, iw, ih) : QRectF(0, 0, 0, bh);
    case kRightToLeft:  // at the right
      return has ? QRectF(bw - iw, 0, iw, ih) : QRectF(bw, 0, 0, bh);
    case kTopToBottom:  // at the top
      return has ? QRectF(0, bh - ih, iw, ih) : QRectF(0, bh, bw, 0);
    case kBottomToTop:  // at the bottom
      return has ? QRectF(0, 0, iw, ih) : QRectF(0, 0, bw, 0);
    default:
      return {};
  }
}

QRectF ZT3SegmentsView::firstPartRect() const { return CapRect(firstPart_, true); }
QRectF ZT3SegmentsView::lastPartRect() const { return CapRect(lastPart_, false); }

QRectF ZT3SegmentsView::middlePartRect() const {
  const QRectF first = firstPartRect(), last = lastPartRect();
  const double bw = width(), bh = height();
  switch (layout_) {
    case kLeftToRight:
      return {first.right(), 0, last.left() - first.right(), bh};
    case kRightToLeft:
      return {last.right(), 0, first.left() - last.right(), bh};
    case kBottomToTop:
      return {0, first.bottom(), bw, last.top() - first.bottom()};
    case kTopToBottom:
      return {0, last.bottom(), bw, first.top() - last.bottom()};
    default:
      return {};
  }
}

void ZT3SegmentsView::paintEvent(QPaintEvent*) {
  const double h = height();
  QPainter painter(this);
  ZTFlip(painter, h);
  const QRectF middle = middlePartRect();
  // A gradient replaces the colour even where a bad layout leaves it nothing to fill.
  if (!backgroundGradient_.isEmpty()) {
    if (layout_ >= 0 && layout_ <= 3) DrawGradient(painter, middle);
  } else if (fillBackground_.isValid()) {
    painter.fillRect(QRectF(0, 1, width(), h - 1), fillBackground_);
  }
  ZTDrawImageUpward(painter, firstPart_, firstPartRect(), h);
  ZTDrawImageUpward(painter, lastPart_, lastPartRect(), h);
  ZTDrawImageUpward(painter, middlePart_, middle, h);
}

void ZT3SegmentsView::DrawGradient(QPainter& painter, const QRectF& middle) const {
  const QPointF c = middle.center();
  QPointF from, to;
  switch (layout_) {
    case kLeftToRight:
      from = {middle.left(), c.y()}, to = {middle.right(), c.y()};
      break;
    case kRightToLeft:
      from = {middle.right(), c.y()}, to = {middle.left(), c.y()};
      break;
    case kTopToBottom:  // upward: the top is the larger y
      from = {c.x(), middle.bottom()}, to = {c.x(), middle.top()};
      break;
    default:
      from = {c.x(), middle.top()}, to = {c.x(), middle.bottom()};
      break;
  }
  QLinearGradient gradient(from, to);
  gradient.setStops(backgroundGradient_);
  // Not extended beyond the two edges: only the middle piece is painted.
  painter.fillRect(middle, gradient);
}
