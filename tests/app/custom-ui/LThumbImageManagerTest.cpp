/*
 * Covers three independent helpers: a shared manager that runs operations on a thread pool, image
 * functions that rotate and convert to point size, and a check for version 2 in model names.
 * Rotation is verified by following one red corner pixel, since the size alone would not reveal
 * the direction.
 */
#include "custom-ui/LThumbImageManager.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <atomic>

namespace {

TEST(LThumbImageManagerTest, OneManagerRunsOperationsOnItsPool) {
  LThumbImageManager& manager = LThumbImageManager::defaultManager();
  EXPECT_EQ(&manager, &LThumbImageManager::defaultManager());
  // The manager is shared by the whole process, so this limit outlasts the test.
  manager.setMaxConcurrentOperation(2);
  EXPECT_EQ(manager.operationQueue()->maxThreadCount(), 2);
  QSemaphore done;
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i)
    manager.addThumbImageOperation([&] {
      ++ran;
      done.release();
    });
  // Each operation counts before it releases, so five permits mean five finished increments. The
  // wait also keeps the locals captured by reference alive while the operations use them.
  ASSERT_TRUE(done.tryAcquire(5, 5000));
  EXPECT_EQ(ran.load(), 5);
}

QImage Marked(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  image.setPixelColor(0, 0, Qt::red);  // the top-left corner
  return image;
}

TEST(ImageAdditionsTest, RotationCanvasesAndDirection) {
  const QImage source = Marked(100, 40);
  for (float whole : {360.0f, -720.0f, 0.0f}) EXPECT_EQ(ZTRotateImage(source, whole), source) << whole;
  const QImage quarter = ZTRotateImage(source, 450);  // as 90
  EXPECT_EQ(quarter.size(), QSize(40, 100));
  EXPECT_EQ(quarter.pixelColor(39, 0), QColor(Qt::red));  // clockwise: top-left goes top-right
  // Anticlockwise, the top-left corner goes to the bottom left of the 40 x 100 canvas.
  EXPECT_EQ(ZTRotateImage(source, -90).pixelColor(0, 99), QColor(Qt::red));
  const QImage half = ZTRotateImage(source, 180);
  EXPECT_EQ(half.size(), QSize(100, 40));
  EXPECT_EQ(half.pixelColor(99, 39), QColor(Qt::red));
  EXPECT_EQ(ZTRotateImage(source, 45).size(), QSize(120, 120));
}

TEST(ImageAdditionsTest, BitmapAtPointSizeAndNoneBelowOnePoint) {
  QImage retina(1, 1, QImage::Format_ARGB32_Premultiplied);
  retina.setDevicePixelRatio(2);  // half a point wide
  retina.fill(Qt::red);
  // One pixel at ratio 2 is 0.5 points, which truncates to 0 and leaves nothing to draw.
  EXPECT_TRUE(ZTBitmapImageRepresentation(retina).isNull());
  QImage big(9, 5, QImage::Format_RGB32);
  big.setDevicePixelRatio(2);
  big.fill(Qt::blue);
  const QImage bitmap = ZTBitmapImageRepresentation(big);
  // 9 / 2 and 5 / 2 are truncated, not rounded: 4 x 2.
  EXPECT_EQ(bitmap.size(), QSize(4, 2));
  EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(bitmap.pixelColor(1, 1), QColor(Qt::blue));
}

TEST(ModelNameTest, VersionTwoMarkers) {
  // Case does not matter, but a hyphen or underscore must precede the marker: modelv2 and a bare
  // v2 are refused.
  for (const char* yes : {"realesr-v2", "FaceModel_V2_x4", "X-V2"}) EXPECT_TRUE(ZTIsVersion2ModelName(QString::fromLatin1(yes))) << yes;
  for (const char* no : {"modelv2", "v2", "model-v3", ""}) EXPECT_FALSE(ZTIsVersion2ModelName(QString::fromLatin1(no))) << no;
}

}  // namespace
