/*
 * Shows a value as a filled track with a knob line and lets the user change it by dragging or with
 * the arrow keys. Mouse events turn the pointer position into a value in ChangeStep; Change, which
 * the keys call directly, limits and stores it and either emits sliderBarValueChange or marks it
 * as unreported. A press takes a snapshot that the drag is measured against until release. The
 * setters never emit the signal, even when they move the value.
 */
#include "ZTSliderBar.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Utilities/ZTAssets.h"
#include "ZTDrawing.h"
#include "ZTViewGeometry.h"

namespace {

Q_LOGGING_CATEGORY(lcSliderBar, "zentiq.controls.sliderbar", QtWarningMsg)

const QColor kBlue(26, 140, 255);

}  // namespace

// The arrow keys need focus, which StrongFocus gives on Tab as well as on a click.
ZTSliderBar::ZTSliderBar(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ZTSliderBar::setMinValue(double value) {
  if (value == minValue_) return;
  minValue_ = value;
  if (currValue_ < minValue_) currValue_ = minValue_;
  update();
}

void ZTSliderBar::setMaxValue(double value) {
  if (value == maxValue_) return;
  maxValue_ = value;
  if (currValue_ > maxValue_) currValue_ = maxValue_;
  update();
}

void ZTSliderBar::setCurrValue(double value) {
  // During a drag the user's value wins: a value set meanwhile is dropped, not kept for later.
  if (isMouseDown_ || value == currValue_) return;
  // std::clamp needs its lower limit not to exceed the upper; the inner max ensures that while the
  // minimum is above the maximum.
  currValue_ = std::clamp(value, minValue_, std::max(minValue_, maxValue_));
  update();
}

QRectF ZTSliderBar::KnobRect() const {
  const double range = maxValue_ - minValue_;
  // An empty range draws the knob at the start.
  const double fraction = range > 0 ? (currValue_ - minValue_) / range : 0;
  // The centre lies 1 point right of what ZTNear returns. At a width of 102 the range is spread
  // over 100 points, leaving 1 at either end.
  return {ZTNear(fraction * (width() - 2)) - 2.5 + 1, 0, 5, double(height())};
}

void ZTSliderBar::paintEvent(QPaintEvent*) {
  const double h = height();
  const QRectF bounds(0, 0, width(), h);
  const QRectF knob = KnobRect();
  QPainter painter(this);
  ZTFlip(painter, h);
  const qreal ratio = devicePixelRatioF();
  ZTDrawThreePartHorizontal(painter, bounds, h, ZTNamedImage(QStringLiteral("trim_barL"), ratio),
                            ZTNamedImage(QStringLiteral("trim_barM"), ratio),
                            ZTNamedImage(QStringLiteral("trim_barR"), ratio), QPainter::CompositionMode_Source);
  const bool enabled = isEnabled();
  painter.fillRect(QRectF(1, 1, knob.x() + knob.width() / 2 - 2, h - 3),
                   enabled ? QColor(26, 140, 255, qRound(0.15 * 255)) : QColor(56, 56, 56));

  const double range = maxValue_ - minValue_;
  const double end = range > 0 ? (currValue_ - minValue_) / range * bounds.width() : 0;
  painter.setPen(QPen(QColor::fromRgbF(0.16, 0.16, 0.16, 0.88), 1));
  // Ticks stand every 10 points up to the value: at width 200 and a quarter of the range, six
  // lines from 0 to 50. The half point centres the pen on a pixel.
  for (double x = 10 * std::floor(bounds.x() / 10); x <= end; x += 10)
    painter.drawLine(QPointF(x + 0.5, bounds.y() + 1), QPointF(x + 0.5, bounds.bottom()));

  if (defaultValue_ && range > 0) {
    // Inside the filled part the mark takes the knob's colour, beyond it the empty track's.
    const double x = std::floor((*defaultValue_ - minValue_) / range * bounds.width());
    const QColor mark = !enabled ? QColor(96, 96, 96) : (currValue_ >= *defaultValue_ ? kBlue : QColor(128, 128, 128));
    painter.fillRect(QRectF(x - 1, bounds.y() + 1, 2, h - 3), mark);
  }
  // Only this 1-point line is painted; the full 5 points of KnobRect serve as the grab area.
  painter.fillRect(QRectF(std::floor(knob.x() + knob.width() / 2), knob.y() + 1, 1, knob.height() - 3),
                   enabled ? kBlue : QColor::fromRgbF(2.0 / 3, 2.0 / 3, 2.0 / 3));
  if (hasFocus()) {
    painter.setPen(QPen(ZTSystemHighlightColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
  }
}

void ZTSliderBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || isMouseDown_) {
    event->ignore();
    return;
  }
  qCDebug(lcSliderBar) << "Begin Handle Mouse Down";
  const QPointF p = ZTFromQtPoint(event->position(), height());
  isMouseDown_ = true;
  unreported_ = false;
  // Decided once per drag. The press itself leaves the value alone; a click on the track takes
  // effect on move or release.
  pressOnKnob_ = ZTPointInRect(p, KnobRect());
  snapshot_.press = p;
  snapshot_.minValue = minValue_;
  snapshot_.maxValue = maxValue_;
  snapshot_.currValue = currValue_;
  update();
}

void ZTSliderBar::mouseMoveEvent(QMouseEvent* event) {
  if (!isMouseDown_) return;
  ChangeStep(ZTFromQtPoint(event->position(), height()), continues_);
  update();
}

void ZTSliderBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!isMouseDown_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // A silent drag (continues off) already stands at the release value, so the release step
  // changes nothing: report the drag's value, or the host never learns of it.
  const double before = currValue_;
  ChangeStep(ZTFromQtPoint(event->position(), height()), true);
  // With continues_ off, a drag from 10 to 40 stores 40 silently; releasing there changes nothing,
  // so 40 is emitted here. isMouseDown_ is still set, so setCurrValue called from a directly
  // connected slot is ignored.
  if (currValue_ == before && unreported_) emit sliderBarValueChange(currValue_);
  isMouseDown_ = false;
  qCDebug(lcSliderBar) << "End Handle Mouse Down";
  update();
}

void ZTSliderBar::ChangeStep(const QPointF& p, bool report) {
  const double w = width();
  const double range = snapshot_.maxValue - snapshot_.minValue;
  // An empty range has nothing to move along.
  if (w <= 0 || range <= 0) return;
  // Width 200, range 0 to 100: a knob grabbed at 50 and pulled 20 points right gives 60, while
  // pressing the track and moving to x = 30 gives 15. Measuring from the press keeps the knob from
  // jumping to the pointer.
  const double v = pressOnKnob_ ? snapshot_.currValue + (p.x() - snapshot_.press.x()) / w * range
                                : snapshot_.minValue + p.x() / w * range;
  if (!pressOnKnob_ && report) qCDebug(lcSliderBar) << "Update time.";
  Change(v, report);
  qCDebug(lcSliderBar) << (pressOnKnob_ ? "Control Time" : "Mouse Up");
}

void ZTSliderBar::Change(double v, bool report) {
  // The limits are the current ones, not the snapshot's, so a range changed during a drag still
  // holds.
  v = std::clamp(v, minValue_, std::max(minValue_, maxValue_));
  if (v == currValue_) return;
  currValue_ = v;
  if (report) emit sliderBarValueChange(v);
  else unreported_ = true;
}

void ZTSliderBar::keyPressEvent(QKeyEvent* event) {
  const double step = (maxValue_ - minValue_) / 100;
  double sign = 0;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      sign = -1;
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      sign = 1;
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // A step is a hundredth of the range, 0.5 for 0 to 50. An empty or reversed range gives no
  // positive step, so the key does nothing.
  if (isMouseDown_ || step <= 0) return;
  Change(currValue_ + sign * step, true);
  update();
}

void ZTSliderBar::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Repaints so that the focus frame appears; focusOutEvent does the same to remove it.
  update();
}

void ZTSliderBar::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}
