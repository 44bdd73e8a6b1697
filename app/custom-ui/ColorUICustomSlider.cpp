/*
 * Draws a slider with its title, marks and number, and turns mouse and key input into values. The
 * mouse handlers go through SetValueFromPoint, which maps a position to a value; ValueX does the
 * reverse for painting. The value is written by StoreValue and read by value(), both under
 * valueMutex_, so other threads may read it. Handlers set slidePhase_ before action() goes out, so
 * it is already current when receivers run.
 */
#include "ColorUICustomSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

#include "Utilities/ZTAssets.h"
#include "ZTDrawing.h"
#include "ZTViewGeometry.h"
#include "Utilities/ZTMainQueue.h"

ColorUICustomSlider::ColorUICustomSlider(QWidget* parent) : QWidget(parent) {
  // Lets the slider take focus by click and by Tab; without focus keyPressEvent would get no keys.
  setFocusPolicy(Qt::StrongFocus);
  attributeFont_ = font();
  attributeFont_.setPixelSize(11);
  attributeColor_ = ZTSystemTextColor();
}

double ColorUICustomSlider::value() const {
  std::lock_guard lock(valueMutex_);
  return curValue_;
}

int ColorUICustomSlider::intValue() const { return int(ZTNear(value())); }

void ColorUICustomSlider::setValue(double value) {
  if (QThread::currentThread() != thread()) {
    // The call runs on the GUI thread later, where a press may have begun meanwhile; it is
    // dropped with the widget if the widget goes first.
    ZTInvokeQueued(this, [this, value] { setValue(value); });
    return;
  }
  // While the button is held the user's hand decides: a value set from outside is dropped, not
  // kept for later.
  if (mouseDownState_) return;
  StoreValue(value);
  update();
}

void ColorUICustomSlider::StoreValue(double value) {
  std::lock_guard lock(valueMutex_);
  curValue_ = value;
}

void ColorUICustomSlider::setTitle(const QString& title) {
  title_ = title;
  // Screen readers name the slider by its title.
  setAccessibleName(title);
  update();
}

void ColorUICustomSlider::setBackground(const QImage& image) {
  background_ = image;
  update();
}

void ColorUICustomSlider::setShowCenterDist(bool show) {
  showCenterDist_ = show;
  update();
}

void ColorUICustomSlider::setAttribute(const QFont& font, const QColor& colour) {
  attributeFont_ = font;
  attributeColor_ = colour;
  update();
}

double ColorUICustomSlider::ValueX(double v) const {
  const double range = maxValue_ - minValue_;
  // An empty range draws at the start.
  if (range == 0) return 5;
  // The track leaves 5 points free at each side. In a width of 210 with a range of 0 to 1, the
  // value 0.5 lies at 0.5 * 200 + 5 = 105. A value outside the range is not held back and lands
  // beyond the track.
  return (v - minValue_) / range * (width() - 10) + 5;
}

QList<double> ColorUICustomSlider::TickXs() const {
  QList<double> xs;
  const double w = width();
  // Ten steps share one point less than the track, so the eleventh mark stays inside the loop's
  // limit despite rounding. A width of 211 gives a step of 20 and marks at 5, 25 and so on up to
  // 205.
  const double step = (w - 11) / 10;
  // Narrow sliders (below about 21 points) get no marks rather than a useless step.
  if (w - 5 < 5 || step < 1) return xs;
  for (double x = 5; x <= w - 5; x += step) xs.append(x);
  return xs;
}

void ColorUICustomSlider::paintEvent(QPaintEvent* event) {
  const double w = width(), h = height();
  // The area to repaint, in the flipped coordinates used for drawing; the background, marks and
  // centre span are limited to it.
  const QRectF dirty = ZTFromQtRect(QRectF(event->rect()), h);
  QPainter painter(this);
  ZTFlip(painter, h);

  if (!background_.isNull()) {
    // The same 5 point inset as in ValueX, so the image lines up with the knob's travel.
    const QRectF track(5, 3, w - 10, h - 6);
    const QRectF part = track.intersected(dirty);
    if (!part.isEmpty()) {
      const QSizeF imageSize = background_.size();
      // Image pixels per point of track. With an image 400 wide on a track of 200, a part starting
      // at x 55 is 50 points into the track and reads from pixel 100.
      const double sx = imageSize.width() / track.width(), sy = imageSize.height() / track.height();
      // The image's own rows run downwards: its source part is taken in Qt's terms.
      const QRectF qtPart = ZTToQtRect(part.translated(-5, -3), track.height());
      const QRectF source(qtPart.x() * sx, qtPart.y() * sy, qtPart.width() * sx, qtPart.height() * sy);
      painter.save();
      // The target rectangle is already in Qt's terms, so the flip must be off while the image is
      // drawn; restore() brings it back along with the blending mode.
      painter.resetTransform();
      // Source mode replaces what lies beneath, so transparent parts of the image are not blended
      // with it.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(ZTToQtRect(part, h), background_, source);
      painter.restore();
    }
  }

  const QList<double> ticks = TickXs();
  for (int i = 0; i < ticks.size(); ++i) {
    const double x = ticks[i];
    if (x < dirty.left() || x > dirty.right()) continue;
    // Long and short marks alternate, starting with a long one.
    const double length = i % 2 == 0 ? 8 : 4;
    painter.fillRect(QRectF(std::floor(x), h - 3 - length, 1, length), Qt::white);
  }

  // Read once, so the knob, the span and the number in one paint agree.
  const double current = value();
  const double vx = ValueX(current);
  if (showCenterDist_) {
    const double cx = w / 2;
    const QRectF span(std::min(cx, vx), 3, std::abs(vx - cx), h - 6);
    painter.fillRect(span.intersected(dirty), QColor(255, 255, 255, qRound(0.25 * 255)));
  }

  const double kx = ZTNear(vx) + 0.5;
  QPainterPath knob;
  // One path makes two triangles, 10 wide at the top and bottom edges, with a line joining their
  // tips.
  knob.moveTo(kx, h - 5);
  knob.lineTo(kx - 5, h);
  knob.lineTo(kx + 5, h);
  knob.lineTo(kx, h - 5);
  knob.lineTo(kx, 5);
  knob.lineTo(kx + 5, 0);
  knob.lineTo(kx - 5, 0);
  knob.lineTo(kx, 5);
  knobPath_ = knob;
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(Qt::white);
  painter.drawPath(knob);

  painter.setFont(attributeFont_);
  painter.setPen(attributeColor_);
  const double textHeight = QFontMetricsF(attributeFont_).height();
  if (!title_.isEmpty())
    ZTDrawTextUpward(painter, title_, QRectF(8, 6, w, textHeight), h, Qt::AlignLeft | Qt::AlignVCenter);
  // The text is made anew only after a change of about half its last digit: from 0.500, a move to
  // 0.504 keeps "0.50" and one to 0.506 gives "0.51". The empty check covers the first paint.
  if (valueStr_.isEmpty() || std::abs(current - lastValue_) > 0.0049) {
    valueStr_ = QString::asprintf("%.2f", current);
    lastValue_ = current;
  }
  ZTDrawTextUpward(painter, valueStr_, QRectF(w - 50, 6, 50, textHeight), h, Qt::AlignLeft | Qt::AlignVCenter);

  if (hasFocus()) {
    painter.setPen(QPen(ZTSystemHighlightColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  }
}

void ColorUICustomSlider::SetValueFromPoint(double x, Send send) {
  // An empty range has nothing to move along.
  if (maxValue_ == minValue_) return;
  const double w = width();
  // A drag past either end gives the end value. The inner max keeps the bounds in order when the
  // widget is narrower than 10 points.
  x = std::clamp(x, 5.0, std::max(5.0, w - 5));
  const double track = w - 10;
  // The reverse of ValueX: in a width of 210 with a range of 0 to 1, x 105 gives 0.5. A track
  // without length gives minValue_ instead of dividing by zero.
  StoreValue(track > 0 ? minValue_ + (x - 5) / track * (maxValue_ - minValue_) : minValue_);
  update();
  // Press and release are always sent; a drag is sent only when continuous_ is set, though the
  // value and the picture follow it either way.
  if (send == Send::kAlways || continuous_) emit action();
}

void ColorUICustomSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || mouseDownState_) {
    event->ignore();
    return;
  }
  // Set before action() goes out, so a receiver that calls setValue in answer does not move the
  // knob during the press.
  mouseDownState_ = true;
  slidePhase_ = kPhasePress;
  SetValueFromPoint(event->position().x(), Send::kAlways);
}

void ColorUICustomSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!mouseDownState_) return;
  slidePhase_ = kPhaseDrag;
  SetValueFromPoint(event->position().x(), Send::kIfContinuous);
}

void ColorUICustomSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!mouseDownState_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Cleared before the last action(), so a receiver may correct the value with setValue at this
  // point.
  mouseDownState_ = false;
  slidePhase_ = kPhaseRelease;
  SetValueFromPoint(event->position().x(), Send::kAlways);
}

// A step is a hundredth of the range, 2 for a range of 0 to 200, and stops at the ends. If
// minValue_ is the larger one, Right and Up still lead towards maxValue_.
void ColorUICustomSlider::keyPressEvent(QKeyEvent* event) {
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
      // Other keys go to the base class, which leaves them for the parent, so a dialog's own keys
      // keep working.
      QWidget::keyPressEvent(event);
      return;
  }
  // Arrow keys are swallowed during a drag, so they cannot compete with the pointer.
  if (mouseDownState_) return;
  // A key step is a whole change, as a click that ends at once.
  const double v = std::clamp(value() + sign * (maxValue_ - minValue_) / 100, std::min(minValue_, maxValue_),
                              std::max(minValue_, maxValue_));
  StoreValue(v);
  slidePhase_ = kPhaseRelease;
  update();
  emit action();
}

void ColorUICustomSlider::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The focus frame is drawn by paintEvent, so gaining or losing focus needs a repaint.
  update();
}

void ColorUICustomSlider::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}
