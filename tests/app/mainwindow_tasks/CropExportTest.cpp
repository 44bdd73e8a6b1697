// A crop dragged on the preview with the mouse is the region the task exports.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "custom-ui/MouseOverButton.h"
#include "options/ZTVideoEditOpt.h"
#include "others/GLSDRView.h"
#include "others/ZEPreviewLayoutView.h"
#include "support/TempFolder.h"

namespace {

using namespace mainwindowtest;

// The crop frame turns live once the preview has drawn it: under the address sanitizer, on a
// machine busy with two other builds, that once took more than 5 s, and so did it under the thread
// sanitizer beside other sanitized suites.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLiveFrameWaitMs = 20000;
#else
constexpr int kLiveFrameWaitMs = 5000;
#endif

int Brightest(QRgb pixel) { return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}); }

// The first frame of a file.
QImage FirstFrame(const QString& file, const std::string& folder) {
  const std::string png = folder + "/frame.png";
  const std::string command = "ffmpeg -nostdin -v error -y -i '" + file.toStdString() + "' -frames:v 1 '" + png + "'";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString(png));
}

// The quadrants seen over a 4 x 4 grid of the picture's inner part, row by row.
std::string Grid(const QImage& image) {
  std::string out;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      out += Quadrant(image.pixel(image.width() * (2 * x + 1) / 8, image.height() * (2 * y + 1) / 8));
  return out;
}

class CropExportTest : public MainWindowTest {
 protected:
  GLSDRView* Preview() const {
    return qobject_cast<GLSDRView*>(controller_->previewContainerView->leftView());
  }
  // The picture's place in the preview while cropping: the bounds of what is not black.
  QRect PictureBounds() {
    GLSDRView* view = Preview();
    QRect bounds;
    PumpUntil([&] {
      const QImage shown = view->shownImage();
      if (shown.isNull()) return false;
      bounds = QRect();
      for (int y = 0; y < shown.height(); y += 1)
        for (int x = 0; x < shown.width(); x += 1)
          if (qGray(shown.pixel(x, y)) > 40) bounds |= QRect(x, y, 1, 1);
      // While cropping the whole picture is fitted to the view.
      return bounds.width() >= shown.width() - 2 || bounds.height() >= shown.height() - 2;
    }, 10000);
    const double ratio = view->shownImage().width() / double(view->width());
    return QRect(QPoint(int(bounds.left() / ratio), int(bounds.top() / ratio)),
                 QPoint(int(bounds.right() / ratio), int(bounds.bottom() / ratio)));
  }
  // Loads clip, switches its crop on and presses "Adjust Crop".
  void StartCropEditing(const std::string& clip);
  // Drags the crop frame's top-left corner from the picture's corner to its centre, so the frame
  // keeps the bottom-right quadrant.
  void DragTopLeftCornerToCentre(GLSDRView* view, const QRect& picture);
  void DragAndExport(const std::string& clip, bool portrait, char cutColour, char keptColour);
  TempFolder media_;
};

}  // namespace

void CropExportTest::StartCropEditing(const std::string& clip) {
  Load({QString::fromStdString(clip)});
  ASSERT_TRUE(Preview());
  ZTVideoEditOpt* edit = controller_->videoCropOpt();
  ASSERT_TRUE(edit);
  QTest::mouseClick(edit->optionEnableCheck(), Qt::LeftButton);
  ASSERT_TRUE(controller_->playerWrapper()->cropEnabled());
  QTest::mouseClick(edit->editCropButton(), Qt::LeftButton);
  ASSERT_TRUE(controller_->playerWrapper()->isInCropState());
  QTest::qWait(300);
}

void CropExportTest::DragTopLeftCornerToCentre(GLSDRView* view, const QRect& picture) {
  const QPoint from = picture.topLeft() + QPoint(1, 1);
  const QPoint to = picture.center();
  // Over the corner the pointer turns into the diagonal resize (once the frame is live).
  ASSERT_TRUE(PumpUntil([&] {
    QTest::mouseMove(view, from + QPoint(2, 2));
    QTest::mouseMove(view, from);
    return view->cursor().shape() == Qt::SizeFDiagCursor || view->cursor().shape() == Qt::SizeBDiagCursor;
  }, kLiveFrameWaitMs)) << view->cursor().shape();
  EXPECT_EQ(view->cursor().shape(), Qt::SizeFDiagCursor) << "the top-left corner resizes along that diagonal";
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
  QTest::qWait(50);
  for (int i = 1; i <= 10; ++i) {
    QTest::mouseMove(view, from + (to - from) * i / 10);
    QTest::qWait(10);
  }
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
  QTest::qWait(300);
}

// Drags the top-left corner of the crop frame to the middle of the shown picture and exports:
// the kept quadrant is what the preview showed at its bottom right, on the screen and in the file.
// The colours: what the preview shows at the top left and at the bottom right.
void CropExportTest::DragAndExport(const std::string& clip, bool portrait, char cutColour, char keptColour) {
  data_->taskManager()->setModelStore(ConvertedModelStore());
  ASSERT_NO_FATAL_FAILURE(StartCropEditing(clip));
  GLSDRView* view = Preview();
  ZTVideoEditOpt* edit = controller_->videoCropOpt();
  const QRect picture = PictureBounds();
  ASSERT_GT(picture.width(), 50);
  EXPECT_EQ(picture.height() > picture.width(), portrait);
  auto seen = [&](const QPoint& at) { return Quadrant(view->grab().toImage().pixel(at)); };
  const QPoint topLeft = picture.topLeft() + QPoint(picture.width() / 4, picture.height() / 4);
  const QPoint bottomRight = picture.topLeft() + QPoint(picture.width() * 3 / 4, picture.height() * 3 / 4);
  // On a loaded machine the first frames drawn can still be the last ones of the loading.
  char kept = '?', cut = '?';
  PumpUntil([&] {
    kept = seen(bottomRight);
    cut = seen(topLeft);
    return kept == keptColour && cut == cutColour;
  }, 10000);
  // The preview shows the picture upright (turned as its file says).
  ASSERT_EQ(cut, cutColour);
  ASSERT_EQ(kept, keptColour);
  const QRgb clear = view->grab().toImage().pixel(topLeft);

  ASSERT_NO_FATAL_FAILURE(DragTopLeftCornerToCentre(view, picture));
  // Outside the frame the picture is veiled; inside it stays clear. A loaded machine may draw
  // the dragged frame some time after the release.
  auto framed = [&](const QImage& shown) {
    return Quadrant(shown.pixel(bottomRight)) == kept && Brightest(shown.pixel(topLeft)) < Brightest(clear) * 0.85;
  };
  QImage dragged;
  PumpUntil([&] { return framed(dragged = view->grab().toImage()); }, 10000);
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS")) dragged.save(QString::fromUtf8(shots) + "/crop-drag.png");
  EXPECT_EQ(Quadrant(dragged.pixel(bottomRight)), kept) << "the kept quadrant is clear";
  EXPECT_LT(Brightest(dragged.pixel(topLeft)), Brightest(clear) * 0.85) << "the cut-off quadrant is veiled";
  QTest::mouseClick(edit->editCropButton(), Qt::LeftButton);
  ASSERT_FALSE(controller_->playerWrapper()->isInCropState());

  // Opened again, the frame is still on the bottom-right quadrant.
  QTest::mouseClick(edit->editCropButton(), Qt::LeftButton);
  QImage reopened;
  PumpUntil([&] { return framed(reopened = view->grab().toImage()); }, 10000);
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS")) reopened.save(QString::fromUtf8(shots) + "/crop-reopen.png");
  EXPECT_EQ(Quadrant(reopened.pixel(bottomRight)), kept);
  EXPECT_LT(Brightest(reopened.pixel(topLeft)), Brightest(clear) * 0.85);
  QTest::mouseClick(edit->editCropButton(), Qt::LeftButton);

  auto task = AddTask(0);
  ASSERT_TRUE(task);
  data_->taskManager()->startTask(task);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished; }, 120000))
      << "status " << task->status() << ": " << task->errorInfo().toStdString();
  const QImage frame = FirstFrame(task->outputPath(), media_.Path());
  ASSERT_FALSE(frame.isNull()) << task->outputPath().toStdString();
  EXPECT_EQ(Grid(frame), std::string(16, kept)) << frame.width() << "x" << frame.height();
}

TEST_F(CropExportTest, TheFrameDraggedOnThePreviewIsWhereItShowsAndWhatIsExported) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  const std::string clip = media_ / "quadrants.mp4";
  MakeQuadrants(clip, 160, 120);
  DragAndExport(clip, false, 'R', 'W');
}

TEST_F(CropExportTest, ARotatedSourceIsCroppedAsThePreviewShowsIt) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  const std::string clip = media_ / "turned.mp4";
  MakeQuadrants(clip, 160, 120);
  TurnTrack(clip);
  DragAndExport(clip, true, 'B', 'G');
}

// The crop panel while the frame is dragged: its size follows the pointer, and the title of the
// button that ends the edit stands out from the button's face.
TEST_F(CropExportTest, TheCropSizeFollowsTheDragAndConfirmIsReadable) {
  const std::string clip = media_ / "size-quadrants.mp4";
  MakeQuadrants(clip, 160, 120);
  ASSERT_NO_FATAL_FAILURE(StartCropEditing(clip));
  GLSDRView* view = Preview();
  ZTVideoEditOpt* edit = controller_->videoCropOpt();
  ASSERT_EQ(edit->editCropButton()->title(), "Confirm");
  const QLabel* size = edit->croppedResolutionLabel();
  const QString whole = size->text();
  const QRect picture = PictureBounds();
  ASSERT_GT(picture.width(), 50);
  const QPoint from = picture.topLeft() + QPoint(1, 1);
  const QPoint to = picture.center();
  ASSERT_TRUE(PumpUntil([&] {
    QTest::mouseMove(view, from + QPoint(2, 2));
    QTest::mouseMove(view, from);
    return view->cursor().shape() == Qt::SizeFDiagCursor;
  }, 5000));
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
  for (int i = 1; i <= 10; ++i) {
    QTest::mouseMove(view, from + (to - from) * i / 10);
    QTest::qWait(10);
  }
  // Still held: the label already tells the size the frame has now.
  EXPECT_TRUE(PumpUntil([&] { return size->text() != whole; }, 2000)) << whole.toStdString();
  const QString held = size->text();
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS")) edit->grab().save(QString::fromUtf8(shots) + "/crop-panel.png");
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
  QTest::qWait(100);
  EXPECT_EQ(size->text(), held);
  EXPECT_LE(size->fontMetrics().horizontalAdvance(size->text()), size->width());

  // "Confirm" stands out from what is around it: light strokes on a dark face, whatever the
  // panel's own ground.
  const QImage face = edit->editCropButton()->grab().toImage();
  int light = 0, dark = 0;
  for (int y = 0; y < face.height(); ++y) {
    for (int x = 0; x < face.width(); ++x) {
      light += qGray(face.pixel(x, y)) > 200;
      dark += qGray(face.pixel(x, y)) < 90;
    }
  }
  EXPECT_GT(light, 20) << "no title to be seen";
  EXPECT_GT(dark, face.width() * face.height() / 2) << "the white title has no dark face to stand on";
  QTest::mouseClick(edit->editCropButton(), Qt::LeftButton);
}

// After "Confirm" the cropped picture is shown centred, across the compare line: kept where the
// crop frame had it (in a corner of the whole picture) it sat beside the line, the "After" side
// empty, and stepping or fitting the view did not bring it back.
TEST_F(CropExportTest, TheConfirmedCropIsShownCentredOnBothSidesOfTheCompareLine) {
  const std::string clip = media_ / "quadrants.mp4";
  MakeQuadrants(clip, 160, 120);
  ASSERT_NO_FATAL_FAILURE(StartCropEditing(clip));
  GLSDRView* view = Preview();
  ZTVideoEditOpt* edit = controller_->videoCropOpt();
  ASSERT_NO_FATAL_FAILURE(DragTopLeftCornerToCentre(view, PictureBounds()));
  QTest::mouseClick(edit->editCropButton(), Qt::LeftButton);
  ASSERT_FALSE(controller_->playerWrapper()->isInCropState());

  // Only the kept (white) quadrant is shown, centred: the picture's bounds, leaving out the
  // compare line (a band down the middle). The first frames after the click may still be drawn
  // where the whole picture was.
  const QPoint middle = view->rect().center();
  QRect bounds;
  // Centred, and the cropped picture at its own size rather than stretched over the view.
  auto centred = [&] {
    return !bounds.isEmpty() && std::abs(bounds.center().x() - middle.x()) <= 3 &&
           std::abs(bounds.center().y() - middle.y()) <= 3 && bounds.left() > 0 && bounds.right() < view->width() - 1;
  };
  PumpUntil([&] {
    const QImage shown = view->grab().toImage();
    bounds = QRect();
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if (std::abs(x - shown.width() / 2) <= 12) continue;
        const QRgb pixel = shown.pixel(x, y);
        if (std::string("RGB").find(Quadrant(pixel)) != std::string::npos) return false;
        if (qGray(pixel) > 60) bounds |= QRect(x, y, 1, 1);
      }
    }
    return centred();
  }, 10000);
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS")) view->grab().save(QString::fromUtf8(shots) + "/crop-confirmed.png");
  EXPECT_TRUE(centred()) << "picture at " << bounds.x() << "," << bounds.y() << " " << bounds.width() << "x"
                       << bounds.height() << " in " << view->width() << "x" << view->height();
  EXPECT_GT(bounds.width(), 40) << "the picture reaches over both sides of the line";
}
