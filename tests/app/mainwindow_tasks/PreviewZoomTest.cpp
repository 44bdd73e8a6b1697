// The preview's zoom control used with the mouse: its presets and Fit change what the preview
// shows at once, the control reads the scale actually shown, and it stays readable over the
// picture.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <string>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "custom-ui/MouseOverButton.h"
#include "options/ZTSuperResolutionOpt.h"
#include "others/GLSDRView.h"
#include "others/VEScaleController.h"
#include "others/ZEPreviewLayoutView.h"
#include "support/TempFolder.h"

namespace {

using namespace mainwindowtest;

using PresetButton = MouseOverButton* (ZTPreviewScalePopoverController::*)() const;

struct ZoomPreset {
  const char* name;  // as the control reads it
  PresetButton button;
  double scale;
};

class PreviewZoomTest : public MainWindowTest {
 protected:
  GLSDRView* Preview() const { return qobject_cast<GLSDRView*>(controller_->previewContainerView->leftView()); }
  VEScaleController* Zoom() const { return controller_->scaleController(); }

  // Where the picture lies in the preview (view points): the bounds of its quadrant colours.
  QRect PictureBounds() const {
    const QImage shown = Preview()->shownImage();
    if (shown.isNull()) return {};
    QRect bounds;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (Quadrant(shown.pixel(x, y)) != '?') bounds |= QRect(x, y, 1, 1);
    const double ratio = shown.width() / double(Preview()->width());
    return QRect(QPoint(int(std::lround(bounds.left() / ratio)), int(std::lround(bounds.top() / ratio))),
                 QSize(int(std::lround(bounds.width() / ratio)), int(std::lround(bounds.height() / ratio))));
  }
  // Waits until the picture shows at that size (within three points); the size last seen, as text.
  std::string WaitForPictureSize(const QSize& expected, int ms = 5000) {
    QSize seen;
    const bool shown = PumpUntil([&] {
      seen = PictureBounds().size();
      return std::abs(seen.width() - expected.width()) <= 3 && std::abs(seen.height() - expected.height()) <= 3;
    }, ms);
    return Text(shown ? expected : seen);
  }
  static std::string Text(const QSize& size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }
  // Opens the pop-over with the control's pull-down button and clicks one of its buttons.
  void Choose(PresetButton button) {
    QTest::mouseClick(Zoom()->scalePulldownBtn(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Zoom()->clickPopover()->isVisible(); }, 5000)) << "the pop-over did not open";
    MouseOverButton* target = (Zoom()->popoverController()->*button)();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  }
  // Loads the clip with super-resolution switched off, so that the picture is shown at its own size
  // on both sides of the split line.
  void LoadClip(const std::string& path) {
    Load({QString::fromStdString(path)});
    ASSERT_TRUE(Preview());
    // The panels show the file's own settings once the preview has taken it.
    ASSERT_TRUE(PumpUntil([&] {
      auto shown = controller_->playerWrapper()->currentResource();
      return shown && shown->path() == QString::fromStdString(path);
    }, 10000));
    QTest::qWait(50);
    ZTOptionBaseViewController* sr = controller_->superResolutionOpt();
    if (sr->optionEnableCheck()->state() == 1) QTest::mouseClick(sr->optionEnableCheck(), Qt::LeftButton);
    ASSERT_EQ(sr->optionEnableCheck()->state(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !PictureBounds().isEmpty(); }, 10000)) << "nothing shown";
  }
  void FitAndCheck(bool turned, int width = 160, int height = 120);
  TempFolder media_;
};

}  // namespace

// The presets show the picture at their scale (in proportion to 100%), about the view's centre,
// the right way up; the control reads the scale shown.
TEST_F(PreviewZoomTest, PresetsShowThePictureAtTheirScale) {
  const std::string clip = media_ / "quadrants.mp4";
  MakeQuadrants(clip, 120, 90);
  LoadClip(clip);
  QSize whole;
  ASSERT_TRUE(PumpUntil([&] {
    whole = PictureBounds().size();
    return whole.width() > 100 && std::abs(whole.width() * 3 - whole.height() * 4) <= 8;
  }, 5000)) << Text(whole);
  const ZoomPreset presets[] = {{"200%", &ZTPreviewScalePopoverController::scale_2_0_btn, 2.0},
                                {"150%", &ZTPreviewScalePopoverController::scale_1_5_btn, 1.5},
                                {"100%", &ZTPreviewScalePopoverController::scale_1_0_btn, 1.0},
                                // A picture smaller than the view goes down to 50% too.
                                {"50%", &ZTPreviewScalePopoverController::scale_0_5_btn, 0.5}};
  for (const auto& preset : presets) {
    SCOPED_TRACE(preset.name);
    Choose(preset.button);
    const QSize size(int(std::lround(whole.width() * preset.scale)), int(std::lround(whole.height() * preset.scale)));
    EXPECT_EQ(WaitForPictureSize(size), Text(size));
    if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS"))
      controller_->grab().save(QString::fromUtf8(shots) + "/zoom-" + QString::fromLatin1(preset.name).chopped(1) + ".png");
    EXPECT_EQ(Zoom()->scaleLabel()->text().toStdString(), preset.name);
    const QRect picture = PictureBounds();
    EXPECT_NEAR(picture.center().x(), Preview()->width() / 2, 2);
    EXPECT_NEAR(picture.center().y(), Preview()->height() / 2, 2);
    const QImage shown = Preview()->grab().toImage();
    const QPoint quarter(picture.width() / 4, picture.height() / 4);
    EXPECT_EQ(Quadrant(shown.pixel(picture.topLeft() + quarter)), 'R');
    EXPECT_EQ(Quadrant(shown.pixel(picture.bottomRight() - quarter)), 'W');
  }
}

// Clips larger than the view, as most are: at 100% one source pixel is one screen pixel, and each
// preset shows the picture at its own size. A yellow box of known size in the middle is measured.
TEST_F(PreviewZoomTest, PresetsShowALargeClipPixelForPixel) {
  const struct {
    const char* name;
    int width, height;
  } clips[] = {{"1920x1080", 1920, 1080}, {"1280x720", 1280, 720}};
  const ZoomPreset presets[] = {{"100%", &ZTPreviewScalePopoverController::scale_1_0_btn, 1.0},
                                {"50%", &ZTPreviewScalePopoverController::scale_0_5_btn, 0.5},
                                {"150%", &ZTPreviewScalePopoverController::scale_1_5_btn, 1.5},
                                {"200%", &ZTPreviewScalePopoverController::scale_2_0_btn, 2.0}};
  constexpr int kBoxWidth = 160, kBoxHeight = 80;
  // The yellow box's size in screen pixels, as grabbed from the window: its height down a column
  // left of the middle, its width along its middle row (the processed side may be drawn dimmed).
  auto boxSize = [&] {
    const QImage shown = Preview()->grab().toImage();
    auto yellow = [&](int x, int y) {
      const QRgb pixel = shown.pixel(x, y);
      return qRed(pixel) > 100 && qGreen(pixel) > 100 && qBlue(pixel) < 60;
    };
    const int column = shown.width() / 2 - 20;
    int top = -1, bottom = -1;
    for (int y = 0; y < shown.height(); ++y)
      if (yellow(column, y)) {
        if (top < 0) top = y;
        bottom = y;
      }
    if (top < 0) return QSize();
    const int row = (top + bottom) / 2;
    int left = -1, right = -1;
    for (int x = 0; x < shown.width(); ++x)
      if (yellow(x, row)) {
        if (left < 0) left = x;
        right = x;
      }
    return QSize(right - left + 1, bottom - top + 1);
  };
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.name);
    const std::string path = media_ / (std::string("box-") + clip.name + ".mp4");
    const std::string command =
        std::string("ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=blue:s=") + clip.name +
        ":d=1:r=12,drawbox=x=" + std::to_string((clip.width - kBoxWidth) / 2) + ":y=" +
        std::to_string((clip.height - kBoxHeight) / 2) + ":w=" + std::to_string(kBoxWidth) + ":h=" +
        std::to_string(kBoxHeight) + ":c=yellow:t=fill' -c:v libx264 -pix_fmt yuv420p -preset ultrafast '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    LoadClip(path);
    ASSERT_EQ(controller_->playerWrapper()->currentOutputSize(), QSizeF(clip.width, clip.height));
    ASSERT_EQ(Preview()->devicePixelRatioF(), 1.0);
    QSize previous;
    for (const auto& preset : presets) {
      SCOPED_TRACE(preset.name);
      Choose(preset.button);
      const QSize expected(int(std::lround(kBoxWidth * preset.scale)), int(std::lround(kBoxHeight * preset.scale)));
      QSize seen;
      EXPECT_TRUE(PumpUntil([&] {
        seen = boxSize();
        return std::abs(seen.width() - expected.width()) <= 3 && std::abs(seen.height() - expected.height()) <= 3;
      }, 5000)) << "the box shows at " << Text(seen) << ", not " << Text(expected);
      if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS"))
        controller_->grab().save(QString::fromUtf8(shots) + "/zoom-" + clip.name + "-" +
                                 QString::fromLatin1(preset.name).chopped(1) + ".png");
      EXPECT_NE(seen, previous) << "the preset changed nothing on screen";
      EXPECT_EQ(Zoom()->scaleLabel()->text().toStdString(), preset.name);
      previous = seen;
    }
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn};
    controller_->trashCurrentAllItems();
  }
}

// Fit fills the view with the picture at once, and the control then reads the scale the picture
// is shown at, not 0%.
void PreviewZoomTest::FitAndCheck(bool turned, int width, int height) {
  const std::string clip = media_ / "fit.mp4";
  MakeQuadrants(clip, width, height);
  if (turned) TurnTrack(clip);
  LoadClip(clip);
  // Turned a quarter clockwise, the picture stands upright and its blue quadrant comes to the top left.
  const QSize upright = turned ? QSize(height, width) : QSize(width, height);
  // The picture stands as it should at its starting scale, cut by the view where larger.
  const double start = controller_->playerWrapper()->viewPortScale();
  const QSize before(std::min(int(std::lround(upright.width() * start)), Preview()->width()),
                     std::min(int(std::lround(upright.height() * start)), Preview()->height()));
  ASSERT_EQ(WaitForPictureSize(before), Text(before));

  Choose(&ZTPreviewScalePopoverController::scale_fit_btn);
  const double fit = std::min(Preview()->width() / double(upright.width()), Preview()->height() / double(upright.height()));
  const QSize fitted(int(std::lround(upright.width() * fit)), int(std::lround(upright.height() * fit)));
  EXPECT_EQ(WaitForPictureSize(fitted, 3000), Text(fitted)) << "Fit is drawn without another frame";
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS"))
    controller_->grab().save(QString::fromUtf8(shots) + (turned ? "/zoom-fit-turned.png" : "/zoom-fit.png"));
  EXPECT_NE(Zoom()->scaleLabel()->text().toStdString(), "0%");
  EXPECT_EQ(Zoom()->scaleLabel()->text(), QString::asprintf("%.0lf%%", controller_->playerWrapper()->viewPortScale() * 100));
  const QImage shown = Preview()->grab().toImage();
  const QRect picture = PictureBounds();
  const QPoint quarter(picture.width() / 4, picture.height() / 4);
  EXPECT_EQ(Quadrant(shown.pixel(picture.topLeft() + quarter)), turned ? 'B' : 'R');
}

TEST_F(PreviewZoomTest, FitFillsTheViewAtOnceAndTheControlReadsItsScale) { FitAndCheck(false); }

TEST_F(PreviewZoomTest, FitFillsTheViewAtOnceWithATurnedPicture) { FitAndCheck(true); }

TEST_F(PreviewZoomTest, FitFillsTheViewAtOnceWithALargeTurnedPicture) { FitAndCheck(true, 1920, 1080); }

// Over a white picture the control's label can still be read: its box holds dark and light.
TEST_F(PreviewZoomTest, TheLabelCanBeReadOverABrightPicture) {
  const std::string clip = media_ / "white.mp4";
  // At 100% it is larger than the view.
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=white:s=1920x1080:d=1:r=12 "
                              "-c:v libx264 -pix_fmt yuv420p -preset ultrafast '" + clip + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  LoadClip(clip);
  // The picture covers the control's corner.
  ASSERT_TRUE(PumpUntil([&] {
    const QRect picture = PictureBounds();
    return picture.top() <= 0 && picture.right() >= Preview()->width() - 2;
  }, 5000)) << PictureBounds().width() << "x" << PictureBounds().height();
  QTest::qWait(100);
  QLabel* label = Zoom()->scaleLabel();
  const QRect where(label->mapTo(controller_->previewContainerView, QPoint(0, 0)), label->size());
  const QImage seen = controller_->previewContainerView->grab(where).toImage();
  int dark = 0, light = 0;
  for (int y = 0; y < seen.height(); ++y)
    for (int x = 0; x < seen.width(); ++x) {
      const int grey = qGray(seen.pixel(x, y));
      dark += grey < 100;
      light += grey > 200;
    }
  EXPECT_GT(dark, seen.width() * seen.height() / 4) << "the label has no dark ground over a white picture";
  EXPECT_GT(light, 10) << "the label's text";
}
