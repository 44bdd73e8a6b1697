/*
 * Paints two kinds of progress display. The first widget combines a glow it paints itself with a
 * child view one pixel high along the bottom; setIndicatorState picks their colour and setProgress
 * their width, either at once or through two animations. It keeps the target width apart from the
 * width being painted, so progress() answers the target while the glow is still moving. The second
 * widget has no animation and paints a card with edge lines and a progress band from its colour
 * and offset members.
 */
#include "custom-ui/ZTProgressIndicator.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <algorithm>

#include <cmath>

#include "Utilities/ZTAssets.h"
#include "custom-ui/LColorView.h"
#include "custom-ui/ZTTaskBandGeometry.h"

namespace {

// Works on a copy, so the caller's colour keeps its alpha; an invalid colour passes through
// unchanged.
QColor WithAlpha(QColor colour, double alpha) {
  if (!colour.isValid()) return colour;
  colour.setAlphaF(float(alpha));
  return colour;
}

// Upward geometry onto Qt's painter: one flip for the whole pass.
void FlipUp(QPainter& painter, double height) {
  // The order matters: at height 40, upward y 1 lands at 39. With the two calls swapped it would
  // land at -41, outside the widget.
  painter.translate(0, height);
  painter.scale(1, -1);
}

}  // namespace

ZTProgressIndicator::ZTProgressIndicator(QWidget* parent) : QWidget(parent) {
  // Must exist before updateLayerGradientColors, which uses it without a check.
  colorLine_ = new LColorView(this);
  colorLine_->setGeometry(0, height() - 1, 0, 1);
  updateLayerGradientColors();
}

QString ZTProgressIndicator::stateColorName(qint64 state) {
  switch (state) {
    case 0:
      return QStringLiteral("CommonProgressIndicatorStateNormal");
    case 1:
      return QStringLiteral("CommonProgressIndicatorStateSucceed");
    case 2:
      return QStringLiteral("TaskStatusCreateTempFileColor");
    // Any state outside 0 to 2, negative ones included, gets the failed colour.
    default:
      return QStringLiteral("CommonProgressIndicatorStateFailed");
  }
}

// At width 0 this is 0 / 0, which is NaN; setProgress turns that into 0 when setIndicatorState
// passes it on.
double ZTProgressIndicator::progress() const { return glowWidth_ / double(width()); }

void ZTProgressIndicator::setMainColor(const QColor& colour) {
  mainColor_ = colour;
  updateLayerGradientColors();
  update();
}

void ZTProgressIndicator::updateLayerGradientColors() {
  colorLine_->setBackgroundColor(mainColor_);
  // The line shows in state 0 only; the other states leave just the glow.
  colorLine_->setHidden(indicatorState_ != 0);
  colorLine_->update();
  update();
}

void ZTProgressIndicator::setIndicatorState(qint64 state) {
  // Set before setMainColor, which ends up reading it to show or hide the line.
  indicatorState_ = state;
  const QColor colour = ZTNamedColor(stateColorName(state));
  setMainColor(colour);
  shadowColor_ = colour;
  // Ends a running animation and puts glow and line at their target.
  setProgress(progress(), false);
}

void ZTProgressIndicator::setProgress(double progress, bool animated) {
  // std::clamp would let NaN through, since its comparisons with NaN are false.
  if (std::isnan(progress)) progress = 0;
  progress = std::clamp(progress, 0.0, 1.0);
  const double target = progress * width();
  if (!animated) {
    if (progressAnimation_) progressAnimation_->stop();
    glowWidth_ = glowDisplayWidth_ = target;
    setLineWidth(target, false);
    update();
    return;
  }
  // The animation starts from the width the model last had, as a layer animation would.
  const double from = glowWidth_;
  // Stored before the animation runs. On 200 pixels, going from 0.2 to 0.6 runs 40 to 120; a call
  // with 0.8 during that run starts at 120, not at the width on screen.
  glowWidth_ = target;
  if (progressAnimation_) {
    progressAnimation_->stop();
    progressAnimation_->deleteLater();
  }
  auto* animation = new QVariantAnimation(this);
  animation->setObjectName(QStringLiteral("progressAnimation"));
  animation->setStartValue(from);
  animation->setEndValue(target);
  animation->setDuration(250);
  animation->setEasingCurve(QEasingCurve::InOutQuad);
  connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    glowDisplayWidth_ = value.toDouble();
    update();
  });
  glowDisplayWidth_ = from;
  progressAnimation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  setLineWidth(target, true);
}

void ZTProgressIndicator::setLineWidth(double width, bool animated) {
  const QRect frame(0, height() - 1, int(std::lround(width)), 1);
  if (lineAnimation_) lineAnimation_->stop();
  if (!animated) {
    colorLine_->setGeometry(frame);
    return;
  }
  // No start value is set, so the line continues from its current geometry, even when the previous
  // animation was cut short. It takes as long as the glow but with a linear curve, so the two
  // differ midway and end together.
  auto* animation = new QPropertyAnimation(colorLine_, "geometry", this);
  animation->setDuration(250);
  animation->setEasingCurve(QEasingCurve::Linear);
  animation->setEndValue(frame);
  lineAnimation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ZTProgressIndicator::resizeEvent(QResizeEvent* event) {
  // Keep the fraction across the change; the line follows at the next setProgress.
  const QSize old = event->oldSize();
  // progress() won't do here, because width() is already the new width. A glow of 50 at width 200
  // is 0.25 and becomes 75 at width 300. An old width of 0 or less gives 0.
  const double fraction = old.width() > 0 ? glowWidth_ / old.width() : 0;
  QWidget::resizeEvent(event);
  // The animation's end value is in pixels of the old width and would overwrite the rescaled glow.
  if (progressAnimation_) progressAnimation_->stop();
  glowWidth_ = glowDisplayWidth_ = fraction * width();
}

void ZTProgressIndicator::paintEvent(QPaintEvent*) {
  if (glowDisplayWidth_ <= 0 || !mainColor_.isValid()) return;
  QPainter painter(this);
  // The glow stands on the line (upward y 1) and fades upwards.
  const QRectF glow(0, 0, glowDisplayWidth_, height() - 1);
  // Runs from the line upwards: at height 41 the glow is 40 high, with alpha 0.4 at its foot, 0.1
  // at 12 pixels up and nothing at the top.
  QLinearGradient gradient(glow.bottomLeft(), glow.topLeft());
  gradient.setColorAt(0, WithAlpha(mainColor_, 0.4));
  gradient.setColorAt(0.3, WithAlpha(mainColor_, 0.1));
  gradient.setColorAt(1, Qt::transparent);
  painter.fillRect(glow, gradient);
}

VEVideoTaskProgressIndicator::VEVideoTaskProgressIndicator(QWidget* parent) : QWidget(parent) {}

void VEVideoTaskProgressIndicator::setProgress(double progress) {
  // Stored as given, without clamping; the band path functions receive this value.
  progress_ = progress;
  update();
}

void VEVideoTaskProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  FlipUp(painter, height());
  // Leaves one pixel free below and above the card; the outer line needs the lower one.
  const double x = 0, y = 1, w = width(), h = height() - 2, r = cornerRadius;

  // Follows the card's lower edge. At y - 0.5 = 0.5 a pen of width 1 fills the row just below the
  // card, and the curves lead it up around the corners.
  if (outerShadowColor.isValid()) {
    QPainterPath path;
    if (r != 0) {
      path.moveTo(x + 1, y + r);
      path.cubicTo(x + 1, y + 0.4 * r, x + 0.4 * r, y, x + r, y - 0.5);
      path.lineTo(x + w - r, y - 0.5);
      path.cubicTo(x + w - 0.4 * r, y - 0.5, x + w - 1, y + 0.4 * r, x + w - 1, y + r);
    } else {
      path.moveTo(x, y - 0.5);
      path.lineTo(x + w, y - 0.5);
    }
    painter.strokePath(path, QPen(outerShadowColor, 1));
  }
  if (mainBackground.isValid()) {
    QPainterPath card;
    card.addRoundedRect(QRectF(x, y, w, h), r, r);
    painter.fillPath(card, mainBackground);
  }
  // Drawn after the card because it lies inside the upper edge: at height 40 the card ends at 39
  // and the line runs at 38.5. The fill would otherwise cover it.
  if (innerShadowColor.isValid()) {
    QPainterPath path;
    if (r != 0) {
      path.moveTo(x, y + h - r);
      path.cubicTo(x, y + h - 0.4 * r, x + 0.4 * r, y + h - 0.5, x + r, y + h - 0.5);
      path.lineTo(x + w - r, y + h - 0.5);
      path.cubicTo(x + w - 0.4 * r, y + h - 0.5, x + w, y + h - 0.4 * r, x + w, y + h - r);
    } else {
      path.moveTo(x, y + h - 0.5);
      path.lineTo(x + w, y + h - 0.5);
    }
    painter.strokePath(path, QPen(innerShadowColor, 1));
  }
  ZTBandShape band;
  band.x = x;
  band.y = y;
  band.w = w;
  band.radius = r;
  band.height = progressHeight;
  band.back = backOffset;
  band.lower = lowerOffset;
  band.transition = transitionOffset;
  // Background, fill and line are stacked in this order, and an invalid colour switches its layer
  // off.
  if (progressBackground.isValid()) painter.fillPath(ZTBandBackgroundPath(band), progressBackground);
  if (progressRectTintColor.isValid()) painter.fillPath(ZTBandFillPath(band, progress_), progressRectTintColor);
  if (progressLineTintColor.isValid()) painter.strokePath(ZTBandFillLinePath(band, progress_), QPen(progressLineTintColor, 1));
}
