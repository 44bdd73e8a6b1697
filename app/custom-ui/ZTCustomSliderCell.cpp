/*
 * Draws a QSlider through an exchangeable cell, which holds colours and sizes but neither the
 * value nor the geometry. On a repaint ZTCellSlider asks its style for the groove and handle
 * rectangles and hands them to drawBarInside, then to drawKnob, so the knob lies on top of the
 * track. The variant with a default value paints its mark first and then calls the base track.
 * Without a cell the slider falls back to QSlider's own painting.
 */
#include "ZTCustomSliderCell.h"

#include <QPainterPath>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOptionSlider>

#include "Utilities/ZTAssets.h"

namespace {

void FillRounded(QPainter& painter, const QRectF& r, double radius, const QColor& colour) {
  // An invalid colour means the part is not drawn, and a span without width or height is skipped,
  // so callers need not test for either.
  if (!colour.isValid() || r.width() <= 0 || r.height() <= 0) return;
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  painter.fillPath(path, colour);
}

// A press on the track moves the knob to the pointer and goes on as a drag of it.
class JumpToPressStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // QSlider asks this hint which buttons set the position directly; naming the left one replaces
    // the page step with a jump to the pointer.
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

QColor ZTCustomSliderCell::Veil() {
  QColor grey = ZTSystemDarkGrayColor();
  grey.setAlphaF(0.4f);
  return grey;
}

void ZTCustomSliderCell::drawBarInside(QPainter& painter, const QRectF& r, const QRectF& bar, const QRectF& knob,
                                       const QSlider& slider) const {
  const double s = slotSize;
  if (slider.orientation() == Qt::Horizontal) {
    // Centres the slot across the track: with r.y() at 0, a height of 20 and a slotSize of 4 give
    // y0 = 8.
    const double y0 = r.y() + r.height() / 2 - s / 2;
    const double kc = knob.x() + knob.width() / 2;
    FillRounded(painter, QRectF(kc, y0, bar.width() - kc, s), cornerRadius, backSlotColor);
    FillRounded(painter, QRectF(bar.x(), y0, kc, s), cornerRadius, tintSlotColor);
    if (!slider.isEnabled()) FillRounded(painter, QRectF(bar.x(), y0, bar.width(), s), cornerRadius, Veil());
    return;
  }
  // Vertical: the start (the minimum) is at the bottom; the tint runs from there to the knob.
  const double x0 = r.x() + r.width() / 2 - s / 2;
  // With a bar from y 0 to 100 and the knob's centre at 30, the back colour fills 0 to 30 and the
  // tint 30 to 100.
  const double kcy = knob.y() + knob.height() / 2;
  FillRounded(painter, QRectF(x0, bar.y(), s, kcy - bar.y()), cornerRadius, backSlotColor);
  FillRounded(painter, QRectF(x0, kcy, s, bar.bottom() - kcy), cornerRadius, tintSlotColor);
  if (!slider.isEnabled()) FillRounded(painter, QRectF(x0, bar.y(), s, bar.height()), cornerRadius, Veil());
}

void ZTCustomSliderCell::drawKnob(QPainter& painter, const QRectF& knob, const QSlider& slider) const {
  if (knobSize.isEmpty()) return;
  // Only the centre of the style's handle is used; the size is the cell's own, so the knob still
  // follows the value.
  QRectF shape(QPointF(), knobSize);
  shape.moveCenter(knob.center());
  if (knobColor.isValid()) painter.fillRect(shape, knobColor);
  if (!slider.isEnabled()) painter.fillRect(shape, Veil());
}

void ZTCustomDefaultValueSliderCell::drawBarInside(QPainter& painter, const QRectF& r, const QRectF& bar,
                                                   const QRectF& knob, const QSlider& slider) const {
  // Subtracted in double because the distance between two ints can exceed an int.
  const double range = double(slider.maximum()) - slider.minimum();
  if (range != 0) {  // an empty range has no place for the mark
    // A default of 25 in a range of 0 to 100 gives f = 0.25, a quarter of the way from the
    // minimum.
    const double f = (defaultValue - slider.minimum()) / range;
    // The tick takes the back colour while the value is below the default and the tint once the
    // value reaches it.
    const QColor tick = slider.value() < defaultValue ? backSlotColor : tintSlotColor;
    const QSizeF tag = defaultValueTag.isNull() ? QSizeF() : defaultValueTag.deviceIndependentSize();
    if (slider.orientation() == Qt::Horizontal) {
      const double d = f * r.width();
      if (!defaultValueTag.isNull())
        painter.drawImage(QRectF(QPointF(bar.x() + d - tag.width() / 2, knob.y() + knob.height()), tag), defaultValueTag);
      else if (tick.isValid())
        painter.fillRect(QRectF(d - 1, 0, 2, knob.height()), tick);
    } else {
      const double d = f * r.height();
      if (!defaultValueTag.isNull())
        painter.drawImage(QRectF(QPointF(bar.x() + bar.width(), bar.bottom() - d - tag.height() / 2), tag),
                          defaultValueTag);
      else if (tick.isValid())
        painter.fillRect(QRectF(0, r.bottom() - d - 1, knob.width(), 2), tick);
    }
  }
  // Comes last, so the track covers the tick where the two cross.
  ZTCustomSliderCell::drawBarInside(painter, r, bar, knob, slider);
}

ZTCellSlider::ZTCellSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
  auto* jump = new JumpToPressStyle();
  // setStyle does not take ownership; as a child of the slider the style is deleted with it.
  jump->setParent(this);
  setStyle(jump);
  setFocusPolicy(Qt::StrongFocus);
  // An arrow key moves the knob by a hundredth of the range, reported as a drag would be.
  auto step = [this] { setSingleStep(std::max(1, int((double(maximum()) - minimum()) / 100))); };
  connect(this, &QSlider::rangeChanged, this, step);
  // rangeChanged does not fire for the range the slider starts with, so the first step is set
  // here. A range of 0 to 1000 steps by 10; 0 to 50 would truncate to 0 and is raised to 1.
  step();
}

ZTCellSlider::~ZTCellSlider() = default;

void ZTCellSlider::setCell(std::unique_ptr<ZTCustomSliderCell> cell) {
  // The previous cell is destroyed here, so pointers obtained from cell() before this call are no
  // longer valid. A null cell is allowed.
  cell_ = std::move(cell);
  update();
}

QRectF ZTCellSlider::barRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

QRectF ZTCellSlider::knobRect() const {
  QStyleOptionSlider option;
  // The option carries the current slider position, which is what moves the handle rectangle.
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void ZTCellSlider::paintEvent(QPaintEvent* event) {
  if (!cell_) {
    QSlider::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bar = barRect(), knob = knobRect();
  cell_->drawBarInside(painter, bar, bar, knob, *this);
  cell_->drawKnob(painter, knob, *this);
  if (hasFocus()) {
    // Without antialiasing, and inset by half a pixel, the one-pixel focus frame stays sharp and
    // inside the widget.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ZTSystemHighlightColor(), 1));
    painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
  }
}
