/*
 * Widgets that paint pictures, gradients and plain colours, most of the picture views building on
 * one stored image. Setters store state and request a repaint, and paintEvent computes the layout
 * afresh from the current size. Two sizing rules are used: the plain one only shrinks and centres,
 * while ZTFitImageSize chooses the side to fit by a ratio threshold. The hover view swaps movie
 * frames into the stored image and puts the original back on exit. The three-part and nine-part
 * views keep their end pieces apart from a stretched middle.
 */
#include "ZTImageView.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <cmath>

#include "Utilities/ZTImageUtilities.h"
#include "ZTViewGeometry.h"

// Keeps Qt from filling the background, so areas the image does not cover stay see-through.
ZTImageView::ZTImageView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void ZTImageView::setImage(const QImage& image) {
  image_ = image;
  update();
}

QRectF ZTImageView::PlainImageRect(QSizeF image, QSizeF bounds) {
  if (image.isEmpty()) return {};
  // Shrinks but never enlarges. In bounds of 100 by 100, a 400 by 200 image becomes 100 by 50 at
  // (0, 25), while a 40 by 20 image keeps its size at (30, 40).
  if (image.width() > bounds.width() || image.height() > bounds.height()) image.scale(bounds, Qt::KeepAspectRatio);
  return QRectF(QPointF((bounds.width() - image.width()) / 2, (bounds.height() - image.height()) / 2), image);
}

void ZTImageView::DrawPlain(QPainter& painter, const QImage& image) const {
  if (image.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The device-independent size makes a 200-pixel image with a pixel ratio of 2 count as 100 wide.
  painter.drawImage(PlainImageRect(image.deviceIndependentSize(), size()), image);
}

void ZTImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawPlain(painter, image_);
}

// ---- image views ----

QSizeF ZTFitImageSize(QSizeF bounds, QSizeF image, double threshold, bool* scaled) {
  if (scaled) *scaled = false;
  if (!(image.width() > 0) || !(image.height() > 0)) return {};  // the rule divides by both
  // Both sides must be strictly smaller than the bounds; an image that equals them on either side
  // goes through the fitting below and is reported as scaled.
  if (bounds.width() > image.width() && bounds.height() > image.height()) return image;
  if (scaled) *scaled = true;
  const double a = image.width() / image.height();
  // The ratio picks the side that fills its bound. With bounds of 100 by 80, a 400 by 200 image
  // and a threshold of 1, the ratio 2 gives 100 by 50; a ratio at or below the threshold fills the
  // height instead.
  if (a > threshold) return {bounds.width(), bounds.width() * image.height() / image.width()};
  return {bounds.height() * image.width() / image.height(), bounds.height()};
}

namespace {

QPainterPath RoundedPath(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

bool HasPicture(const QImage& image) { return !image.isNull() && image.width() > 0 && image.height() > 0; }

}  // namespace

RealTimeImageView::RealTimeImageView(QWidget* parent) : ZTImageView(parent) {}

void RealTimeImageView::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void RealTimeImageView::setMouseHover(bool hover) {
  mouseHover_ = hover;
  update();
}

void RealTimeImageView::setClearBackground(bool clear) {
  clearBackground_ = clear;
  update();
}

void RealTimeImageView::display(bool show, double previewItemProgress) {
  markerShown_ = show;
  markerPosition_ = previewItemProgress;
  update();
}

// Selection wins over hover. With neither, the colour is invalid, which paintEvent takes as no
// border.
QColor RealTimeImageView::BorderColour() const {
  if (selected_) return selectedColor;
  if (mouseHover_) return hoverColor;
  return {};
}

void RealTimeImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF b(rect());
  const QColor fill = clearBackground_ ? QColor(Qt::transparent) : backgroundColor;
  const QColor border = BorderColour();
  const QImage picture = image();
  // The rounded layer: everything is clipped to the corner radius.
  painter.setClipPath(RoundedPath(b, corner));
  if (!HasPicture(picture)) {
    // Source mode replaces pixels instead of blending, so a transparent fill clears the area. The
    // mode must go back to SourceOver before the border and picture are drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(b.adjusted(1, 1, -1, -1), fill);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (border.isValid() && borderSize > 0) {
      // A stroke is centred on its path, so the path is moved in by half the pen: a borderSize of
      // 4 moves it by 2 and covers 0 to 4 from the edge.
      const double half = borderSize / 2;
      painter.strokePath(RoundedPath(b.adjusted(half, half, -half, -half), corner), QPen(border, borderSize));
    }
  } else {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(b, fill);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    bool scaled = false;
    const QSizeF fitted = ZTFitImageSize(b.size(), picture.deviceIndependentSize(), kFitThreshold, &scaled);
    const QRectF place(QPointF((b.width() - fitted.width()) / 2, (b.height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A reduced picture is first resampled by ZTAspectFillImage for the fitted size; one that
    // already fits is drawn as it is.
    if (scaled) painter.drawImage(place, ZTAspectFillImage(picture, fitted));
    else painter.drawImage(place, picture);
    if (border.isValid()) {
      // The 2-wide stroke reaches from 0.5 outside the edge to 1.5 inside, and the clip removes
      // the outer part. The black line then covers 1 to 2, leaving one unit of the border colour
      // outside it.
      painter.strokePath(RoundedPath(b.adjusted(0.5, 0.5, -0.5, -0.5), corner), QPen(border, 2));
      painter.strokePath(RoundedPath(b.adjusted(1.5, 1.5, -1.5, -1.5), corner), QPen(Qt::black, 1));
    }
  }
  // The position is a fraction of the width: 0.25 in a view 200 wide puts the line at x = 50.
  // Drawn last, it lies over picture and border.
  if (markerShown_) painter.fillRect(QRectF(markerPosition_ * b.width(), 0, 1, b.height()), Qt::white);
}

void LRoundCornerImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF b(rect());
  if (roundCorner) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(RoundedPath(b, cornerRadius));
  }
  painter.fillRect(b, Qt::black);
  const QImage picture = image();
  if (!HasPicture(picture)) return;
  const QSizeF fitted = ZTFitImageSize(b.size(), picture.deviceIndependentSize(), kFitThreshold);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Set after the black fill: transparent pixels of the picture replace the black instead of
  // letting it show through.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(QPointF((b.width() - fitted.width()) / 2, (b.height() - fitted.height()) / 2), fitted), picture);
}

void LSimpleBackgroundImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (backgroundColor.isValid()) painter.fillRect(rect(), backgroundColor);
  DrawPlain(painter, image());
}

// Without tracking, Qt sends move events only while a button is held, and hovering into
// clickEventRect would go unnoticed.
LMouseOverImageView::LMouseOverImageView(QWidget* parent) : ZTImageView(parent) { setMouseTracking(true); }

LMouseOverImageView::~LMouseOverImageView() = default;

bool LMouseOverImageView::isPlaying() const { return movie_ && movie_->state() == QMovie::Running; }

bool LMouseOverImageView::InRect(QPointF qtPoint) const {
  // The point is converted with the current height, so the same rectangle is tested correctly
  // after a resize.
  return ZTPointInRect(ZTFromQtPoint(qtPoint, height()), clickEventRect);
}

// Starts the hover movie. inside_ is set even when there is no movie source, so the enter and exit
// tests stay in step with the pointer.
void LMouseOverImageView::Entered() {
  inside_ = true;
  if (mouseOverImgSource.isEmpty()) return;
  // Must happen before the movie starts, because its frames overwrite image(). An originImg that
  // is already set is kept.
  if (originImg.isNull() && !image().isNull()) originImg = image();
  // A new movie is made on each entry, so playback begins at the first frame.
  delete movie_;
  movie_ = new QMovie(mouseOverImgSource, QByteArray(), this);
  connect(movie_, &QMovie::frameChanged, this, [this] {
    // Each frame becomes the view's stored image, and setImage requests the repaint that shows it.
    if (movie_) ZTImageView::setImage(movie_->currentImage());
  });
  movie_->start();
}

void LMouseOverImageView::Exited() {
  inside_ = false;
  // Without a movie source or a stored original there is nothing to put back.
  if (mouseOverImgSource.isEmpty() || originImg.isNull()) return;
  if (movie_) {
    movie_->stop();
    movie_->deleteLater();
    // deleteLater removes the object only once control returns to the event loop; clearing the
    // pointer now makes isPlaying false and the frame handler do nothing.
    movie_ = nullptr;
  }
  setImage(originImg);
}

// The hover area is clickEventRect, watched only while the application is active.
void LMouseOverImageView::mouseMoveEvent(QMouseEvent* event) {
  ZTImageView::mouseMoveEvent(event);
  // While the application is inactive a move leaves inside_ as it was; the next move after
  // activation compares against that state.
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
  const bool in = InRect(event->position());
  if (in && !inside_) Entered();
  else if (!in && inside_) Exited();
}

void LMouseOverImageView::enterEvent(QEnterEvent* event) {
  ZTImageView::enterEvent(event);
  // The pointer may come in directly over clickEventRect. Testing inside_ keeps a running movie
  // from being restarted.
  if (QGuiApplication::applicationState() == Qt::ApplicationActive && !inside_ && InRect(event->position())) Entered();
}

void LMouseOverImageView::leaveEvent(QEvent* event) {
  // Not tied to the application being active, so hovering also ends when the pointer leaves after
  // a switch to another application.
  if (inside_) Exited();
  ZTImageView::leaveEvent(event);
}

void LMouseOverImageView::mousePressEvent(QMouseEvent* event) {
  if (InRect(event->position()) && clickHandler) clickHandler(event);
}

void LGradientView::setGradient(const QGradientStops& stops) {
  gradient_ = stops;
  update();
}

void LGradientView::setGradientAngle(double degrees) {
  gradientAngle_ = degrees;
  update();
}

void LGradientView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (gradient_.isEmpty()) return;
  QPainter painter(this);
  painter.setTransform(QTransform(1, 0, 0, -1, 0, height()));  // the angle turns counter-clockwise, upwards
  const QRectF b(0, 0, width(), height());
  const double radians = gradientAngle_ * M_PI / 180.0;
  // Half the rectangle's extent along the gradient direction, so the first and last stops fall
  // exactly on its outermost points. In a 200 by 100 view, 0 degrees gives 100, 90 degrees gives
  // 50 and 45 degrees about 106.
  const double half = (std::fabs(std::cos(radians)) * b.width() + std::fabs(std::sin(radians)) * b.height()) / 2;
  const QPointF along(std::cos(radians) * half, std::sin(radians) * half);
  QLinearGradient linear(b.center() - along, b.center() + along);
  linear.setStops(gradient_);
  painter.fillRect(b, linear);
}

JThreeImageView::JThreeImageView(QWidget* parent) : QWidget(parent) {
  // Mouse events pass through to whatever lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
}

void JThreeImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF b(rect());
  if (!vertical) {
    // Caps keep their width scaled to the height; the centre fills between them.
    auto capWidth = [&](const QImage& cap) {
      const QSizeF s = cap.deviceIndependentSize();
      return cap.isNull() || s.height() <= 0 ? 0.0 : s.width() * b.height() / s.height();
    };
    // A 10 by 20 cap in a view 40 high becomes 20 wide. If the caps together exceed the view, the
    // centre's width is held at 0.
    const double lw = capWidth(leftImage), rw = capWidth(rightImage);
    if (!centerImage.isNull()) painter.drawImage(QRectF(lw, 0, std::max(0.0, b.width() - lw - rw), b.height()), centerImage);
    if (!leftImage.isNull()) painter.drawImage(QRectF(0, 0, lw, b.height()), leftImage);
    if (!rightImage.isNull()) painter.drawImage(QRectF(b.width() - rw, 0, rw, b.height()), rightImage);
    return;
  }
  // Vertical: the "left" cap is the top in upward terms, which is the bottom on screen.
  auto capHeight = [&](const QImage& cap) {
    const QSizeF s = cap.deviceIndependentSize();
    return cap.isNull() || s.width() <= 0 ? 0.0 : s.height() * b.width() / s.width();
  };
  // th belongs to leftImage and is measured from the bottom edge; bh belongs to rightImage and is
  // measured from the top.
  const double th = capHeight(leftImage), bh = capHeight(rightImage);
  if (!centerImage.isNull()) painter.drawImage(QRectF(0, bh, b.width(), std::max(0.0, b.height() - th - bh)), centerImage);
  if (!leftImage.isNull()) painter.drawImage(QRectF(0, b.height() - th, b.width(), th), leftImage);
  if (!rightImage.isNull()) painter.drawImage(QRectF(0, 0, b.width(), bh), rightImage);
}

void J9ImageView::setImage(const QImage& image) {
  // The old pieces go first, so an empty image leaves the view blank.
  for (QImage* piece : {&LT, &CT, &RT, &LC, &CC, &RC, &LB, &CB, &RB}) *piece = QImage();
  if (!HasPicture(image)) return;
  const QSizeF size = image.deviceIndependentSize();
  // w and h are in points and the ratio turns them into pixels. A 60-pixel image with ratio 2 is
  // 30 points wide, so each piece is 10 points or 20 pixels, and the middle column is read from
  // pixel 20.
  const double w = size.width() / 3, h = size.height() / 3, ratio = image.devicePixelRatio();
  // Rows and columns in Qt order: the top row is the upward "T".
  QImage* grid[3][3] = {{&LT, &CT, &RT}, {&LC, &CC, &RC}, {&LB, &CB, &RB}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      // At least one pixel each way, so a very small image still yields pieces that are not null.
      QImage piece(QSizeF(w * ratio, h * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
      piece.setDevicePixelRatio(ratio);
      piece.fill(Qt::transparent);
      QPainter painter(&piece);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QRectF(0, 0, w, h), image, QRectF(col * w * ratio, row * h * ratio, w * ratio, h * ratio));
      *grid[row][col] = piece;
    }
}

void J9ImageView::paintEvent(QPaintEvent*) {
  if (CC.isNull() && LT.isNull()) return;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const double W = width(), H = height();
  const double lw = LT.deviceIndependentSize().width(), rw = RT.deviceIndependentSize().width();
  const double th = LT.deviceIndependentSize().height(), bh = LB.deviceIndependentSize().height();
  // Outer rows and columns keep the size of their pieces and the middle takes the rest: with side
  // pieces 10 wide in a view of 120, the columns are 0 to 10, 10 to 110 and 110 to 120.
  const double xs[4] = {0, lw, W - rw, W}, ys[4] = {0, th, H - bh, H};
  const QImage* grid[3][3] = {{&LT, &CT, &RT}, {&LC, &CC, &RC}, {&LB, &CB, &RB}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      if (!grid[row][col]->isNull())
        painter.drawImage(QRectF(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]), *grid[row][col]);
}

void JColorView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!backgroundColor.isValid()) return;
  QPainter painter(this);
  if (roundCorner) {
    painter.setRenderHint(QPainter::Antialiasing);
    // The path needs the whole widget, since its corners are the widget's; the plain fill below
    // can keep to the area being repainted.
    painter.fillPath(RoundedPath(QRectF(rect()), 5), backgroundColor);
  } else {
    painter.fillRect(event->rect(), backgroundColor);
  }
}
