/*
 * Paints flat scrolling surfaces and decides where wheel motion goes. Each wheel event is reduced
 * to a point delta, and its larger axis then decides whether an area scrolls by itself, forwards
 * the event to its parent or turns vertical motion into a horizontal bar value. The scroll bar
 * takes its slot thickness from its control size and its knob from the style's slider rectangle,
 * and drawing the knob may write the thickness field back.
 */
#include "TransScrollView.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <cmath>

namespace {

class CornerView : public QWidget {
 public:
  explicit CornerView(TransScrollView* owner) : QWidget(owner), owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor colour = owner_->scrollerBG();
    painter.fillRect(rect(), colour.isValid() ? colour : TransScrollView::DefaultCornerColour());
  }

 private:
  TransScrollView* owner_;
};

// Wheel motion in points, as the platform's precise deltas give it: 15 points a notch.
QPointF WheelPoints(const QWheelEvent* event) {
  // Pixel deltas win when present. Otherwise the angle, in eighths of a degree, is scaled: a usual
  // notch of 120 gives 120 / 8 = 15.
  if (!event->pixelDelta().isNull()) return QPointF(event->pixelDelta());
  return QPointF(event->angleDelta()) / 8.0;
}

}  // namespace

TransScrollView::TransScrollView(QWidget* parent) : QScrollArea(parent) {
  setCornerWidget(new CornerView(this));  // shown by Qt only while both bars are
}

void TransScrollView::setScrollerBG(const QColor& colour) {
  scrollerBG_ = colour;
  // The corner reads the colour while painting, so a change shows only after a repaint.
  if (cornerWidget()) cornerWidget()->update();
}

void TransScrollView::wheelEvent(QWheelEvent* event) {
  const QPointF d = WheelPoints(event);
  // Ties count as vertical: (10, 10) is forwarded, while (11, 10) scrolls here.
  if (disableScroll && !(std::fabs(d.x()) > std::fabs(d.y()))) {
    // Accepted even without a parent, so Qt doesn't propagate the same event upwards as well.
    event->accept();
    if (QWidget* container = parentWidget()) {
      // The position arrives in viewport coordinates and must be mapped through this widget into
      // the container's.
      const QPointF at = mapTo(container, viewport()->mapTo(this, event->position().toPoint()));
      QWheelEvent forwarded(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                            event->modifiers(), event->phase(), event->inverted(), event->source());
      QApplication::sendEvent(container, &forwarded);
    }
    return;
  }
  QScrollArea::wheelEvent(event);
}

TransScroller::TransScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

QSize TransScroller::sizeHint() const {
  const int t = scrollerWidthForControlSize(controlSize);
  const QSize base = QScrollBar::sizeHint();
  return isHorizontal() ? QSize(base.width(), t) : QSize(t, base.height());
}

QPainterPath TransScroller::KnobPath(const QRectF& k, bool horizontal, double& knobWidth) {
  const double c = horizontal ? k.height() : k.width();
  // Written back through the reference: 0 in a rectangle 16 thick becomes 16 and stays so for
  // later paints.
  if (knobWidth == 0 || knobWidth > c) knobWidth = c;
  QPainterPath path;
  if (knobWidth == k.height() || knobWidth == k.width()) {
    path.addRect(k);
    return path;
  }
  // Thickness 16 with knobWidth 8 gives d = 4.5, so the knob is 7 thick with a corner radius of
  // 3.2.
  const double d = (c - knobWidth) / 2 + 0.5;
  const QRectF inset = horizontal ? k.adjusted(0, d, 0, -d) : k.adjusted(d, 0, -d, 0);
  path.addRoundedRect(inset, 0.4 * knobWidth, 0.4 * knobWidth);
  return path;
}

void TransScroller::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int t = scrollerWidthForControlSize(controlSize);
  QRectF slot(rect());
  if (isHorizontal()) slot = QRectF(slot.x(), 0, slot.width(), t);
  else slot = QRectF(0, slot.y(), t, slot.height());
  painter.fillRect(slot, backgroundColor.isValid() ? backgroundColor : DefaultSlotColour());
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRectF knob = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
  if (knob.isEmpty()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(KnobPath(knob, isHorizontal(), knobWidth), foregroundColor.isValid() ? foregroundColor : DefaultKnobColour());
}

HorizontalScrollView::HorizontalScrollView(QWidget* parent) : QScrollArea(parent) { awakeFromNib(); }

void HorizontalScrollView::awakeFromNib() {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // kept visible
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void HorizontalScrollView::wheelEvent(QWheelEvent* event) {
  const QPointF d = WheelPoints(event);
  if (std::fabs(d.y()) <= std::fabs(d.x())) {
    QScrollArea::wheelEvent(event);
    return;
  }
  QScrollBar* bar = horizontalScrollBar();
  // A positive delta lowers the value: 40 with one notch gives 25, and 10 gives -5, which is
  // clamped to 0.
  double x = bar->value() - d.y();
  x = std::min(x, double(bar->maximum()));
  x = std::max(x, 0.0);
  bar->setValue(int(std::lround(x)));
  event->accept();
}
