#pragma once
// The process-wide queue for thumbnail work, the image additions (rotation, a plain bitmap) and
// the version-2 model name test. Core Graphics images have no counterpart here: the bitmap
// serves wherever one was wanted.
// Threads: defaultManager() and addThumbImageOperation() from any thread; the work runs on the
// pool's threads. The image functions are pure.

#include <QImage>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

class LThumbImageManager {
 public:
  // The one manager, made (with its pool) on the first call.
  static LThumbImageManager& defaultManager();
  LThumbImageManager(const LThumbImageManager&) = delete;
  LThumbImageManager& operator=(const LThumbImageManager&) = delete;

  QThreadPool* operationQueue() const { return pool_.get(); }
  void setMaxConcurrentOperation(int count);
  // Runs on the pool; not cancelled, ordered or de-duplicated.
  void addThumbImageOperation(std::function<void()> operation);

 private:
  LThumbImageManager();
  std::unique_ptr<QThreadPool> pool_;
};

// Runs operation on pool, told to the race detector as handed over to the pool's thread (Qt's
// pool passes it on out of the detector's sight). Any thread.
void ZTStartOnPool(QThreadPool& pool, std::function<void()> operation);

// The image turned clockwise by degrees about its centre. Quarter turns swap the sides, a half
// turn keeps them, other angles use a square of the longer side plus 20 points; a whole number of
// turns gives the image back.
QImage ZTRotateImage(const QImage& image, float degrees);
// A new 32-bit premultiplied bitmap of the image at its point size; null below one point.
QImage ZTBitmapImageRepresentation(const QImage& image);

// Whether a model name marks version 2 ("-v2" or "_v2", any case).
bool ZTIsVersion2ModelName(const QString& name);
