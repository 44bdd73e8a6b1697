#include "LThumbImageManager.h"

#include <QPainter>
#include <QRunnable>

#include <cmath>

#include "Base/RaceDetectorHandOver.h"

namespace {

// The pool passes an operation to its thread under a lock of Qt's own, out of the race
// detector's sight: the operation is handed over as it is queued and taken over where it runs.
class PoolOperation : public QRunnable {
 public:
  explicit PoolOperation(std::function<void()> operation) : operation_(std::move(operation)) {}
  void run() override {
    RaceDetectorTakeOver(this);
    operation_();
  }

 private:
  std::function<void()> operation_;
};

}  // namespace

LThumbImageManager::LThumbImageManager() : pool_(std::make_unique<QThreadPool>()) {}

LThumbImageManager& LThumbImageManager::defaultManager() {
  static LThumbImageManager manager;  // made once, even under concurrent first calls
  return manager;
}

void LThumbImageManager::setMaxConcurrentOperation(int count) { pool_->setMaxThreadCount(count); }

void LThumbImageManager::addThumbImageOperation(std::function<void()> operation) {
  ZTStartOnPool(*pool_, std::move(operation));
}

void ZTStartOnPool(QThreadPool& pool, std::function<void()> operation) {
  if (!operation) return;
  auto* queued = new PoolOperation(std::move(operation));  // the pool deletes it once run
  RaceDetectorHandOver(queued);
  pool.start(queued);
}

QImage ZTRotateImage(const QImage& image, float degrees) {
  const float a = std::fmod(degrees, 360.0f);
  if (a == 0 || image.isNull()) return image;
  const QSizeF size = image.deviceIndependentSize();
  const double w = size.width(), h = size.height();
  QSizeF canvas;
  if (a == -270 || a == -90 || a == 90 || a == 270) canvas = QSizeF(h, w);
  else if (a == -180 || a == 180) canvas = QSizeF(w, h);
  else canvas = QSizeF(std::max(w, h) + 20, std::max(w, h) + 20);
  const qreal ratio = image.devicePixelRatio();
  QImage result((canvas * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  result.setDevicePixelRatio(ratio);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.translate(canvas.width() / 2, canvas.height() / 2);
  painter.rotate(a);  // y grows downwards: a positive angle turns clockwise on screen
  painter.drawImage(QRectF(-w / 2, -h / 2, w, h), image);
  return result;
}

QImage ZTBitmapImageRepresentation(const QImage& image) {
  const QSizeF size = image.deviceIndependentSize();
  const int w = int(size.width()), h = int(size.height());
  if (image.isNull() || w < 1 || h < 1) return {};
  QImage bitmap(w, h, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  QPainter painter(&bitmap);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(0, 0, size.width(), size.height()), image);
  return bitmap;
}

bool ZTIsVersion2ModelName(const QString& name) {
  const QString lower = name.toLower();
  return lower.contains(QLatin1String("-v2")) || lower.contains(QLatin1String("_v2"));
}
