/*
 * Draws a family of colour widgets whose painting meets in one place: the base paint event flips
 * the painter so that y grows upward, then hands it to the virtual DrawUpward, which subclasses
 * replace or extend. Setters and public fields hold the state that the next paint reads. The
 * tracking view also turns pointer events into a lit edge kept between paints. The pattern and
 * gradient views at the end derive from QWidget directly and handle the coordinate change in their
 * own paint events.
 */
#include "LColorView.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

#include "Utilities/ZTAssets.h"
#include "ZTShadow.h"
#include "ZTViewGeometry.h"

namespace {

QPainterPath Rounded(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

QColor Alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

}  // namespace

// ---- LColorView ----

LColorView::LColorView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void LColorView::setInsets(const QMarginsF& insets) {
  insets_ = insets;
  update();
}

// The bottom inset becomes the y origin because y grows upward here. With a height of 100, a top
// inset of 10 and a bottom inset of 20, the result runs from y 20 to 90.
QRectF LColorView::Inner() const {
  return QRectF(insets_.left(), insets_.bottom(), width() - insets_.left() - insets_.right(),
                height() - insets_.top() - insets_.bottom());
}

QImage LColorView::colorImage() const {
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (backgroundColor_.isValid()) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Rounded(Bounds(), 2), backgroundColor_);
  }
  return image;
}

void LColorView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Maps y to height - y, so y 0 is the bottom edge. Text or an image drawn under this transform
  // comes out mirrored top to bottom, which overrides of DrawUpward have to allow for.
  painter.setTransform(QTransform(1, 0, 0, -1, 0, height()));
  DrawUpward(painter);
}

void LColorView::DrawUpward(QPainter& painter) {
  if (backgroundColor_.isValid()) painter.fillRect(Inner(), backgroundColor_);
}

// ---- LShadowColorView ----

void LShadowColorView::DrawUpward(QPainter& painter) {
  if (shadowColor.isValid()) {
    QPainterPath shape;
    shape.addRect(Inner());
    ZTShadow::DrawDropShadow(painter, shape, ZTShadowStyle{shadowColor, QSizeF(offsetX, offsetY), shadowBlur});
  }
  if (backgroundColor().isValid()) painter.fillRect(Inner(), backgroundColor());
}

// ---- LDashLineView ----

void LDashLineView::DrawUpward(QPainter& painter) {
  if (!backgroundColor().isValid() || dashLength == 0 || dashSpace == 0) return;
  const QRectF b = Bounds();
  const double width = vertical ? b.width() : b.height();
  // The pen is as thick as the view, so one centred line fills it. Flat caps keep the dashes to
  // their set length, where square caps would run into the gaps. A dash of 6 in a view 2 thick is
  // passed as 3.
  QPen pen(backgroundColor(), width, Qt::CustomDashLine, Qt::FlatCap);
  pen.setDashPattern({dashLength / width, dashSpace / width});  // Qt counts dashes in line widths
  painter.setPen(pen);
  if (vertical) painter.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom()));
  else painter.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
}

// ---- LSpecialTrackingColorView ----

LSpecialTrackingColorView::LSpecialTrackingColorView(QWidget* parent) : LColorView(parent) { setMouseTracking(true); }

void LSpecialTrackingColorView::setTrackingPosition(int mask) {
  trackingPosition_ = mask;
  highlight_ = QRectF();
  update();
}

QRectF LSpecialTrackingColorView::EdgeLine(int edge, QSizeF b) {
  switch (edge) {
    case kLeft: return {0, 0, 1, b.height()};
    case kTop: return {0, b.height() - 1, b.width(), 1};
    case kRight: return {b.width() - 1, 0, 1, b.height()};
    case kBottom: return {0, 0, b.width(), 1};
    default: return {};
  }
}

void LSpecialTrackingColorView::DrawUpward(QPainter& painter) {
  LColorView::DrawUpward(painter);
  if (!trackingColor.isValid()) return;
  // Alpha replaces the colour's own alpha rather than scaling it, so the faint lines are half
  // opaque whatever trackingColor carries. The lit edge is painted afterwards, over its faint
  // line, in the colour as given.
  for (int edge : {kLeft, kTop, kRight, kBottom})
    if (trackingPosition_ & edge) painter.fillRect(EdgeLine(edge, size()), Alpha(trackingColor, 0.5));
  if (!highlight_.isEmpty()) painter.fillRect(highlight_, trackingColor);
}

void LSpecialTrackingColorView::Track(QPointF qtPoint) {
  if (!isActiveWindow()) return;  // the key window only
  const QPointF p = ZTFromQtPoint(qtPoint, height());
  const double s = trackingSize, w = width(), h = height();
  const std::pair<int, QRectF> strips[] = {{kLeft, {0, 0, s, h}},
                                           {kTop, {0, h - s, w, s}},
                                           {kRight, {w - s, 0, s, h}},
                                           {kBottom, {0, 0, w, s}}};
  // The scan does not stop at the first hit, so in a corner the later strip wins: with left and
  // bottom both masked, a point in the bottom-left corner lights the bottom edge.
  for (const auto& [edge, strip] : strips)
    if ((trackingPosition_ & edge) && ZTPointInRect(p, strip)) highlight_ = EdgeLine(edge, size());
  update();
}

void LSpecialTrackingColorView::enterEvent(QEnterEvent* event) {
  LColorView::enterEvent(event);
  Track(event->position());
}

void LSpecialTrackingColorView::mouseMoveEvent(QMouseEvent* event) {
  LColorView::mouseMoveEvent(event);
  Track(event->position());
}

void LSpecialTrackingColorView::leaveEvent(QEvent* event) {
  highlight_ = QRectF();
  update();
  LColorView::leaveEvent(event);
}

// ---- LRoundCornerColorView ----

void LRoundCornerColorView::DrawUpward(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  const QMarginsF m = insets();
  // One point is kept free below and above, inside the insets; the lower shadow line, centred at
  // y0 - 0.5, falls in the free row beneath the shape. In a view 30 high without insets, R runs
  // from y 1 to 29.
  const QRectF R(m.left(), m.bottom() + 1, width() - m.left() - m.right(), height() - m.top() - m.bottom() - 2);
  const double r0 = cornerRadius;
  if (displayShadow) {
    const double x0 = R.left(), x1 = R.right(), y0 = R.top(), y1 = R.bottom();
    QPainterPath lower;
    lower.moveTo(x0 + 1.5, y0 + r0);
    lower.cubicTo(x0 + 1.5, y0 + 0.6 * r0, x0 + 0.4 * r0, y0 - 0.5, x0 + r0, y0 - 0.5);
    lower.lineTo(x1 - r0, y0 - 0.5);
    lower.cubicTo(x1 - 0.4 * r0, y0 - 0.5, x1 - 1.5, y0 + 0.6 * r0, x1 - 1.5, y0 + r0);
    painter.strokePath(lower, QPen(QColor::fromRgbF(0.169f, 0.169f, 0.169f, 0.16f), 1));
    QPainterPath upper;
    upper.moveTo(x0 + 1.5, y1 - r0);
    upper.cubicTo(x0 + 1.5, y1 - 0.4 * r0, x0 + 0.6 * r0, y1 - 0.5, x0 + r0, y1 - 0.5);
    upper.lineTo(x1 - r0, y1 - 0.5);
    upper.cubicTo(x1 - 0.4 * r0, y1 - 0.5, x1 - 1.5, y1 - 0.6 * r0, x1 - 1.5, y1 - r0);
    painter.strokePath(upper, QPen(QColor::fromRgbF(1, 1, 1, 0.8f), 1));
  }
  const QRectF shapeRect = R.adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  // A radius that reaches the full width or height gives square corners: 12 in a shape 10 high is
  // drawn as a plain rectangle.
  if (r0 > 0 && r0 < R.width() && r0 < R.height()) shape = Rounded(shapeRect, r0);
  else shape.addRect(shapeRect);
  if (backgroundColor().isValid()) painter.fillPath(shape, backgroundColor());
  if (bordered && borderColor.isValid()) painter.strokePath(shape, QPen(borderColor, 1));
}

// ---- progress views ----

void LProgressColorView::setProgress(double progress) {
  progress_ = progress;
  update();
}

// Replaces the parent's drawing instead of extending it, so insets, border and shadow lines have
// no effect here. At progress 0.25 a view 200 wide gets a foreground 50 wide, measured from the
// left edge.
void LProgressColorView::DrawUpward(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  if (backgroundColor().isValid()) painter.fillPath(Rounded(Bounds(), cornerRadius), backgroundColor());
  if (foregroundColor.isValid())
    painter.fillPath(Rounded(QRectF(0, 0, progress_ * width(), height()), cornerRadius), foregroundColor);
}

LPreviewProgressColorView::LPreviewProgressColorView(QWidget* parent) : LRoundCornerColorView(parent) {
  awakeFromNib();
}

void LPreviewProgressColorView::awakeFromNib() {
  // Applies only while no colour is set, so a later call keeps a colour chosen in between.
  if (!progressColor.isValid()) progressColor = QColor::fromRgbF(0.69f, 0.102f, 0.102f, 1);
}

void LPreviewProgressColorView::previewDisplay(bool display, double progress) {
  displayProgress_ = display;
  progress_ = progress;
  update();
}

void LPreviewProgressColorView::DrawUpward(QPainter& painter) {
  LRoundCornerColorView::DrawUpward(painter);
  if (!displayProgress_ || !progressColor.isValid()) return;
  const double w = progress_ * width();
  QLinearGradient glow(QPointF(0, 0), QPointF(0, height()));  // strongest at the bottom
  glow.setColorAt(0, Alpha(progressColor, 0.2));
  glow.setColorAt(1, Alpha(progressColor, 0));
  painter.fillRect(QRectF(0, 0, w, height()), glow);
  painter.fillRect(QRectF(0, 0, w, 1), progressColor);
}

LAlphaColorView::LAlphaColorView(QWidget* parent) : LColorView(parent) { awakeFromNib(); }

void LAlphaColorView::awakeFromNib() {
  if (alphaBackground.isNull()) alphaBackground = ZTNamedImage(QStringLiteral("GradientBackground"), devicePixelRatioF());
}

void LAlphaColorView::DrawUpward(QPainter& painter) {
  const QRectF a = Bounds().adjusted(2, 2, -2, -2);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(a);
  if (!alphaBackground.isNull()) painter.fillRect(a, QBrush(alphaBackground));
  if (backgroundColor().isValid()) painter.fillRect(a, backgroundColor());
}

void LImageColorView::paintEvent(QPaintEvent* event) {
  if (patternImage.isNull()) {
    QWidget::paintEvent(event);
    return;
  }
  // A pattern starts at the bottom-left corner, as the upward views tile it.
  QPainter painter(this);
  QBrush brush(patternImage);
  // A brush starts tiling at the top-left corner, so it is shifted down by the part tile left
  // over: at height 50 with tiles of 16 the shift is 2, and tile edges fall on 2, 18, 34 and 50,
  // the bottom. The minimum of 1 keeps the remainder from dividing by zero.
  brush.setTransform(QTransform::fromTranslate(0, height() % std::max(1, int(patternImage.deviceIndependentSize().height()))));
  painter.fillRect(rect(), brush);
}

void GrandientView::setDirection(int direction) {
  direction_ = direction;
  update();
}

void GrandientView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!startColor.isValid() || !endColor.isValid()) return;
  QPainter painter(this);
  painter.setTransform(QTransform(1, 0, 0, -1, 0, height()));
  const QRectF b(0, 0, width(), height());
  QGradientStops stops;
  stops << QGradientStop(0, startColor);
  if (middleColor.isValid()) stops << QGradientStop(0.5, middleColor);
  stops << QGradientStop(1, endColor);
  if (direction_ == 9 || direction_ == 10) {
    // Half the diagonal, so the last stop is reached just at the corners: 300 by 400 gives 250.
    const double radius = std::hypot(b.width() / 2, b.height() / 2);
    QRadialGradient radial(b.center(), radius);
    if (direction_ == 10) {
      QGradientStops reversed;
      // The stops are walked backwards as well as mirrored, which keeps their positions ascending;
      // the middle colour stays at 0.5 and the end colours trade places.
      for (auto it = stops.rbegin(); it != stops.rend(); ++it) reversed << QGradientStop(1 - it->first, it->second);
      stops = reversed;
    }
    radial.setStops(stops);
    painter.fillRect(b, radial);
    return;
  }
  double angle = 0;
  // Angles turn counter-clockwise in upward coordinates, from 0 for left to right: 90 runs from
  // bottom to top, 270 from top to bottom. Values without a case run left to right.
  switch (direction_) {
    case 1: angle = 270; break;
    case 3: angle = 90; break;
    case 4: angle = 180; break;
    case 5: angle = 315; break;
    case 6: angle = 225; break;
    case 7: angle = 45; break;
    case 8: angle = 135; break;
    default: angle = 0; break;
  }
  const double radians = angle * M_PI / 180.0;
  // Half the view's extent along the gradient direction, so that the end colours fall on the
  // outermost corners or edges. For 200 by 100 at 45 degrees it is (141.4 + 70.7) / 2, about 106.
  const double half = (std::fabs(std::cos(radians)) * b.width() + std::fabs(std::sin(radians)) * b.height()) / 2;
  const QPointF along(std::cos(radians) * half, std::sin(radians) * half);
  QLinearGradient linear(b.center() - along, b.center() + along);
  linear.setStops(stops);
  painter.fillRect(b, linear);
}
