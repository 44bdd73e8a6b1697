/*
 * Shows one image and lets the user mark a crop on it by dragging. recalculateCropRect places the
 * image (drawingRect_) and derives a fresh cropRect_ from it; the hit test, the drag arithmetic
 * and the painting all read these rectangles. A press records the handle, the point and the crop
 * at that moment, each move computes the new crop from that record through DraggedRect, and the
 * release clears the handle. Callers can exchange the crop as fractions of drawingRect_, which
 * must therefore be computed before any conversion.
 */
#include "CropableImageView.h"

#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "ZTViewGeometry.h"

CropableImageView::CropableImageView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  installEventFilter(this);  // Qt holds wheel events back from disabled widgets; this view takes them
}

// The filter runs before the widget's own event handling, and returning true ends delivery, so a
// wheel event is handled once. While the view is enabled the event takes the normal route to
// wheelEvent.
bool CropableImageView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == this && event->type() == QEvent::Wheel && !isEnabled()) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CropableImageView::setImage(const QImage& image) {
  const QSizeF previous = image_.isNull() ? QSizeF(0, 0) : image_.deviceIndependentSize();
  image_ = image.copy();
  const QSizeF now = image_.isNull() ? QSizeF(0, 0) : image_.deviceIndependentSize();
  // Only a change of displayed size resets the crop. An image of equal size replaces the pixels
  // and leaves the user's crop alone.
  if (now != previous) recalculateCropRect();
  update();
}

void CropableImageView::updateCropRatio(int index) {
  keepAspect_ = index != kFreeRatio;
  ratio_ = index;
  recalculateCropRect();
  update();
}

double CropableImageView::ratioValue(int index) const {
  switch (index) {
    case 0: return 16.0 / 9.0;
    case 1: return 9.0 / 16.0;
    case 2: return 4.0 / 3.0;
    case 3: return 3.0 / 4.0;
    case 4: return 1.0;
    case 5: return 1.85;
    case 6: return 2.35;
    // The image's own ratio comes from drawingRect_, which must already have a height;
    // recalculateCropRect therefore sets drawingRect_ before it asks for a ratio.
    default: return drawingRect_.width() / drawingRect_.height();
  }
}

void CropableImageView::recalculateCropRect() {
  const double bw = width(), bh = height();
  drawingRect_ = QRectF(5, 5, bw - 10, bh - 10);
  if (!image_.isNull()) {
    const double iw = image_.deviceIndependentSize().width(), ih = image_.deviceIndependentSize().height();
    switch (imageScale_) {
      case 0:
        if (iw / bw == ih / bh) {
          drawingRect_ = QRectF(0, 0, bw, bh);
        } else if (iw / bw < ih / bh) {
          const double w = iw / ih * bh;
          drawingRect_ = QRectF((bw - w) / 2, 0, w, bh);
        } else {
          // The width is the tighter fit here, so it fills the view and the height follows. A 1920
          // x 1080 image in a 400 x 400 view gives h = 225 and y = 87.5.
          const double h = ih / iw * bw;
          drawingRect_ = QRectF(0, (bh - h) / 2, bw, h);
        }
        break;
      case 1: drawingRect_ = QRectF(0, 0, bw, bh); break;
      case 2: drawingRect_ = QRectF((bw - iw) / 2, (bh - ih) / 2, iw, ih); break;
      default: break;
    }
  }
  const QRectF& D = drawingRect_;
  const double v = ratioValue(ratio_), a = D.width() / D.height();
  // The crop is the largest centred rectangle of ratio v inside D. With D 400 x 225 (a = 1.78) and
  // v = 1 the last branch gives 225 x 225 at D.x() + 87.5. For the free ratio v is computed just
  // as a is, so the crop is the whole image.
  if (v == a) cropRect_ = D;
  else if (v > a) cropRect_ = QRectF(D.x(), D.y() + (D.height() - D.width() / v) / 2, D.width(), D.width() / v);
  else cropRect_ = QRectF(D.x() + (D.width() - v * D.height()) / 2, D.y(), v * D.height(), D.height());
}

QRectF CropableImageView::cropPercentRect() const {
  // The y fraction counts from the image's lower edge, since y grows upward. A 225 x 225 crop
  // centred in a 400 x 225 image gives x 0.21875, y 0, width 0.5625 and height 1.
  const QRectF& D = drawingRect_;
  return QRectF((cropRect_.x() - D.x()) / D.width(), (cropRect_.y() - D.y()) / D.height(), cropRect_.width() / D.width(),
                cropRect_.height() / D.height());
}

QRectF CropableImageView::validateCropPercent(QRectF f) {
  if (f.x() < 0) f.moveLeft(0);  // keeps the width, as the rule reads
  if (f.y() < 0) f.moveTop(0);
  if (f.width() > 1) f.setWidth(1);
  if (f.height() > 1) f.setHeight(1);
  // Comes after the origin is moved and the sides are capped, because it trims what still sticks
  // out: x 0.7 with width 0.5 ends as width 0.3, while x -0.2 with width 0.5 has already become x
  // 0 with its width kept.
  if (f.x() + f.width() > 1) f.setWidth(1 - f.x());
  if (f.y() + f.height() > 1) f.setHeight(1 - f.y());
  return f;
}

void CropableImageView::setCropPercentRect(const QRectF& fractions) {
  const QRectF f = validateCropPercent(fractions);
  // Fractions mean nothing until the image is placed. The crop that this call also sets is
  // overwritten right after.
  if (drawingRect_ == QRectF()) recalculateCropRect();
  const QRectF& D = drawingRect_;
  cropRect_ = QRectF(D.x() + f.x() * D.width(), D.y() + f.y() * D.height(), f.width() * D.width(), f.height() * D.height());
  update();
}

double CropableImageView::scaleRatio() const {
  // Compares areas, not sides: a crop of half the width and half the height gives 4. The crop must
  // have an area.
  return (drawingRect_.width() * drawingRect_.height()) / (cropRect_.width() * cropRect_.height());
}

// Each bar is 4 thick and straddles the crop's edge, 2 on either side. The top handles sit at y +
// h because y grows upward, and a corner's two bars meet without overlapping.
QPainterPath CropableImageView::KnobPath(int handle, const QRectF& c) {
  const double x = c.x(), y = c.y(), w = c.width(), h = c.height();
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  switch (handle) {
    case kTopLeft: path.addRect(x - 2, y + h - 30, 4, 32); path.addRect(x + 2, y + h - 2, 28, 4); break;
    case kTop: path.addRect(x + w / 2 - 15, y + h - 2, 30, 4); break;
    case kTopRight: path.addRect(x + w - 30, y + h - 2, 32, 4); path.addRect(x + w - 2, y + h - 30, 4, 28); break;
    case kLeft: path.addRect(x - 2, y + h / 2 - 15, 4, 30); break;
    case kRight: path.addRect(x + w - 2, y + h / 2 - 15, 4, 30); break;
    case kBottomLeft: path.addRect(x - 2, y - 2, 30, 4); path.addRect(x - 2, y + 2, 4, 28); break;
    case kBottom: path.addRect(x + w / 2 - 15, y - 2, 30, 4); break;
    case kBottomRight: path.addRect(x + w - 30, y - 2, 32, 4); path.addRect(x + w - 2, y + 2, 4, 30); break;
    default: break;
  }
  return path;
}

QPainterPath CropableImageView::knobPath(int handle) const { return KnobPath(handle, cropRect_); }

int CropableImageView::pointInKnob(QPointF p) const {
  if (cropStyle_ == 0) {
    // The first match wins, so where the knobs of a small crop overlap, the lower handle number is
    // taken. The hit area is exactly the painted shape.
    for (int handle = kTopLeft; handle <= kBottomRight; ++handle)
      if (knobPath(handle).contains(p)) return handle;
    return kNone;
  }
  if (cropStyle_ == 1) return ZTPointInRect(p, cropRect_) ? kMove : kNone;
  return kNone;
}

// The edges under the handle go to the pointer and the opposite ones stay as they were at the
// press. Clamping to the image comes first and the minimum size second, so the minimum wins,
// except for kTop. With a press rectangle from x 100 to 300 and a minimum of 30, dragging kLeft to
// 290 gives x = 270 and W = 30.
QRectF CropableImageView::FreeResize(QPointF p) const {
  const QRectF& D = drawingRect_;
  const QRectF& M = mouseDownCropRect_;
  const double px = p.x(), py = p.y(), mx = M.x(), my = M.y(), mw = M.width(), mh = M.height();
  const double R = mx + mw, T = my + mh, DR = D.x() + D.width(), DT = D.y() + D.height();
  const double minW0 = minimumCropSize.width() * D.width(), minH0 = minimumCropSize.height() * D.height();
  const double MINW = std::max(minW0, kMinimumSide), MINH = std::max(minH0, kMinimumSide);
  const int h = draggingPosition_;
  double x = mx, y = my, W = mw, H = mh;
  if (h == kTopLeft || h == kLeft || h == kBottomLeft) {
    x = std::min(std::max(px, D.x()), R - MINW);
    W = R - x;
  }
  if (h == kTopRight || h == kRight || h == kBottomRight) W = std::max(std::min(px - mx, DR - mx), MINW);
  if (h == kTopLeft || h == kTopRight) H = std::max(std::min(py - my, DT - my), MINH);
  if (h == kTop) H = std::min(std::max(py - my, MINH), DT - my);  // the image's edge wins here
  if (h == kBottomLeft || h == kBottom || h == kBottomRight) {
    y = std::min(std::max(py, D.y()), T - MINH);
    H = T - y;
  }
  if (h == kTop || h == kBottom) W = std::max(mw, minW0);
  if (h == kLeft || h == kRight) H = std::max(mh, minH0);
  return {x, y, W, H};
}

// One side follows the pointer and the other is derived through v. If limit changes the derived
// side, the leading side is computed back from it, so the ratio holds either way. Corner handles
// keep the opposite corner fixed; edge handles keep the opposite edge and grow evenly about the
// centre line. With v = 1, a 400 x 200 image at the origin and a crop at (100, 50), dragging
// kTopRight to x = 350 gives W = 250; H is cut to 150, so W becomes 150.
QRectF CropableImageView::LockedResize(QPointF p) const {
  const QRectF& D = drawingRect_;
  const QRectF& M = mouseDownCropRect_;
  const double px = p.x(), py = p.y(), mx = M.x(), my = M.y(), mw = M.width(), mh = M.height();
  const double R = mx + mw, T = my + mh, cx = mx + mw / 2, cy = my + mh / 2;
  const double DR = D.x() + D.width(), DT = D.y() + D.height();
  const double minW0 = minimumCropSize.width() * D.width(), minH0 = minimumCropSize.height() * D.height();
  const double MINW = std::max(minW0, kMinimumSide), MINH = std::max(minH0, kMinimumSide);
  const double v = ratioValue(ratio_);
  // The first limit that applies replaces the derived side; true when one did.
  auto limit = [](double& side, double room, double fractional) {
    // Room is tested first, so staying inside the image outranks both minimum sizes.
    if (side > room) side = room;
    else if (side < fractional) side = fractional;
    else if (side < kMinimumSide) side = kMinimumSide;
    else return false;
    return true;
  };
  const double xLeft = std::max(std::min(px, R - MINW), D.x());
  const double yBottom = std::max(std::min(py, T - MINH), D.y());
  double W = 0, H = 0;
  switch (draggingPosition_) {
    case kTopLeft: {
      W = std::min(std::max(R - xLeft, MINW), D.width());
      H = W / v;
      if (!limit(H, DT - my, minH0)) return {xLeft, my, W, H};
      W = H * v;
      // x is measured back from R because W has changed; xLeft would shift the right edge, which
      // must stay fixed.
      return {R - W, my, W, H};
    }
    case kTopRight: {
      W = std::max(std::min(px - mx, DR - mx), MINW);
      H = W / v;
      if (limit(H, DT - my, minH0)) W = H * v;
      return {mx, my, W, H};
    }
    case kBottomLeft: {
      W = std::min(std::max(R - xLeft, MINW), D.width());
      H = W / v;
      if (!limit(H, T - yBottom, minH0)) return {xLeft, yBottom, W, H};
      W = H * v;
      return {R - W, T - H, W, H};
    }
    case kBottomRight: {
      // The height leads for this corner, unlike the other three, so the width is the side that
      // gets limited.
      H = std::max(std::min(T - py, T - D.y()), MINH);
      W = v * H;
      if (!limit(W, DR - mx, minW0)) return {mx, yBottom, W, H};
      H = W / v;
      return {mx, T - H, W, H};
    }
    case kTop: {
      H = std::max(std::min(py - my, DT - my), MINH);
      W = v * H;
      // The crop grows both ways from cx, so the nearer image side decides: cx = 100 in an image
      // from 0 to 400 allows a width of 200.
      if (limit(W, 2 * std::min(cx - D.x(), DR - cx), minW0)) H = W / v;
      return {cx - W / 2, my, W, H};
    }
    case kBottom: {
      H = std::max(T - yBottom, minH0);
      W = v * H;
      if (!limit(W, 2 * std::min(cx - D.x(), DR - cx), minW0)) return {cx - W / 2, yBottom, W, H};
      H = W / v;
      return {cx - W / 2, T - H, W, H};
    }
    case kLeft: {
      W = std::max(R - xLeft, minW0);
      H = W / v;
      if (!limit(H, 2 * std::min(cy - D.y(), DT - cy), minH0)) return {xLeft, cy - H / 2, W, H};
      W = H * v;
      return {R - W, cy - H / 2, W, H};
    }
    case kRight: {
      W = std::max(std::min(px - mx, DR - mx), MINW);
      H = W / v;
      if (limit(H, 2 * std::min(cy - D.y(), DT - cy), minH0)) W = H * v;
      return {mx, cy - H / 2, W, H};
    }
    default: return M;
  }
}

QRectF CropableImageView::Moved(QPointF p) const {
  const QRectF& D = drawingRect_;
  const QRectF& M = mouseDownCropRect_;
  double x = M.x() + p.x() - mouseDownPoint_.x(), y = M.y() + p.y() - mouseDownPoint_.y();
  // The size stays as it was; only the origin is held inside. A 200-wide crop at x 100 in an image
  // from 0 to 400, dragged right by 150, stops at 200.
  x = std::max(std::min(x, D.right() - M.width()), D.x());
  y = std::max(std::min(y, D.bottom() - M.height()), D.y());
  return {x, y, M.width(), M.height()};
}

QRectF CropableImageView::DraggedRect(QPointF p) const {
  if (draggingPosition_ == kMove) return Moved(p);
  if (draggingPosition_ < kTopLeft || draggingPosition_ > kBottomRight) return mouseDownCropRect_;
  return keepAspect_ ? LockedResize(p) : FreeResize(p);
}

QPointF CropableImageView::Upward(QPointF qt) const { return ZTFromQtPoint(qt, height()); }

void CropableImageView::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (!isEnabled()) return;
  if (event->buttons() & Qt::LeftButton) {
    if (draggingPosition_ != kNone) cropRect_ = DraggedRect(Upward(event->position()));
    update();
    // Sent on each move with the left button held, even if the press missed the handles and the
    // crop is unchanged.
    emit cropableImageCropRectUpdated();
    return;
  }
  setCursor(pointInKnob(Upward(event->position())) == kNone ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

void CropableImageView::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (!isEnabled() || event->button() != Qt::LeftButton) return;
  const QPointF p = Upward(event->position());
  draggingPosition_ = pointInKnob(p);
  if (draggingPosition_ != kNone) {
    // Later moves compute from this snapshot; starting from the live cropRect_ would add each step
    // to the last one.
    mouseDownCropRect_ = cropRect_;
    mouseDownPoint_ = p;
    setCursor(Qt::ClosedHandCursor);
  }
}

void CropableImageView::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (!isEnabled() || event->button() != Qt::LeftButton) return;
  draggingPosition_ = kNone;
  mouseDownPoint_ = QPointF(0, 0);
}

void CropableImageView::wheelEvent(QWheelEvent* event) {
  // Handed over even while disabled; dropped otherwise.
  event->accept();
  if (!isSignalConnected(QMetaMethod::fromSignal(&CropableImageView::cropableImage))) return;
  // The event object lives only for the length of this delivery, so a listener must use it
  // directly and not through a queued connection.
  if (ZTPointInRect(Upward(event->position()), drawingRect_)) emit cropableImage(event);
}

void CropableImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double h = height();
  const QRectF b(0, 0, width(), h);
  painter.setTransform(QTransform(1, 0, 0, -1, 0, h));
  if (backgroundColor.isValid()) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(background, backgroundColor);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor line = QColor::fromRgbF(0.188f, 0.188f, 0.188f), band = QColor::fromRgbF(0.169f, 0.169f, 0.169f);
    const double s = b.width() / 10;
    // With a step of 0 the first loop below would never end.
    if (s > 0) {
      int n = 1;
      for (double y = b.top(); y < b.bottom(); y += s, ++n) {
        if (n % 3 == 0) painter.fillRect(QRectF(b.x(), y, b.width(), 2), band);
        painter.fillRect(QRectF(b.x(), y, b.width(), 1), line);
      }
      n = 1;
      for (double x = b.left(); x < b.right(); x += s, ++n) {
        if (n % 3 == 0) painter.fillRect(QRectF(x, b.y(), 2, b.height()), band);
        painter.fillRect(QRectF(x, b.y(), 1, b.height()), line);
      }
    }
  }
  if (borderColor.isValid()) {
    painter.setPen(QPen(borderColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  if (image_.isNull()) return;
  if (drawingRect_ == QRectF()) recalculateCropRect();
  // The image keeps its own orientation: drawn by the converted rectangle without the flip.
  painter.resetTransform();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(ZTToQtRect(drawingRect_, h), image_);
  painter.setTransform(QTransform(1, 0, 0, -1, 0, h));
  QPainterPath mask;
  // The crop lies inside both rectangles, so odd-even filling leaves it out and darkens only the
  // rest of the image.
  mask.setFillRule(Qt::OddEvenFill);
  mask.addRect(drawingRect_);
  mask.addRect(cropRect_);
  painter.fillPath(mask, QColor::fromRgbF(0, 0, 0, 0.4f));
  if (!isEnabled()) return;
  if (cropStyle_ == 1) {
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cropRect_);
    const QRectF r = cropRect_.adjusted(3, 3, -3, -3);
    const double rx = r.x(), ry = r.y(), rw = r.width(), rh = r.height();
    for (const QRectF& mark : {QRectF(rx, ry + rh - 6, 1, 6), QRectF(rx, ry + rh, 6, 1), QRectF(rx + rw - 6, ry + rh, 6, 1),
                               QRectF(rx + rw - 1, ry + rh - 6, 1, 6), QRectF(rx + rw - 1, ry, 1, 6),
                               QRectF(rx + rw - 6, ry, 6, 1), QRectF(rx, ry, 6, 1), QRectF(rx, ry, 1, 6)})
      painter.fillRect(mark, Qt::white);
  } else if (cropStyle_ == 0) {
    const QColor corner = QColor::fromRgbF(0.961f, 0.749f, 0.255f), edge = QColor::fromRgbF(0.961f, 0.961f, 0.961f);
    for (int handle = kTopLeft; handle <= kBottomRight; ++handle) {
      const bool isCorner = handle == kTopLeft || handle == kTopRight || handle == kBottomLeft || handle == kBottomRight;
      painter.fillPath(knobPath(handle), isCorner ? corner : edge);
    }
  }
}
