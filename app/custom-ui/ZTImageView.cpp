#include "ZTImageView.h"

#include <QPainter>

ZTImageView::ZTImageView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void ZTImageView::setImage(const QImage& image) {
  image_ = image;
  update();
}

QRectF ZTImageView::PlainImageRect(QSizeF image, QSizeF bounds) {
  if (image.isEmpty()) return {};
  if (image.width() > bounds.width() || image.height() > bounds.height()) image.scale(bounds, Qt::KeepAspectRatio);
  return QRectF(QPointF((bounds.width() - image.width()) / 2, (bounds.height() - image.height()) / 2), image);
}

void ZTImageView::DrawPlain(QPainter& painter, const QImage& image) const {
  if (image.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(PlainImageRect(image.deviceIndependentSize(), size()), image);
}

void ZTImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawPlain(painter, image_);
}
