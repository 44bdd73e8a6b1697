// Colour changes made with the colour panel's controls show at once on the "After" side of the
// compare line while super-resolution is on: they are drawn on the upscaled picture already made,
// without running "Preview" again, and they stay there when a bar redraws the upscaled picture
// itself (restore colour, strength).

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/options/WidgetEvents.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"
#include "options/ZTColorEditorOpt.h"
#include "options/ZTSuperResolutionOpt.h"
#include "others/GLSDRView.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZEPreviewLayoutView.h"
#include "WindowControllers/ZMInfereceProcessingVC.h"
#include "support/TempFolder.h"

namespace {

using namespace mainwindowtest;
using optionstest::ClickBar;

int Chroma(QRgb pixel) {
  return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) - std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
}

class PreviewColourTest : public MainWindowTest {
 protected:
  GLSDRView* Preview() const { return qobject_cast<GLSDRView*>(controller_->previewContainerView->leftView()); }

  // Where the picture lies in the preview: the bounds of its quadrant colours (the compare line is
  // none of them).
  QRect PictureBounds(const QImage& shown) const {
    QRect bounds;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (Quadrant(shown.pixel(x, y)) != '?') bounds |= QRect(x, y, 1, 1);
    return bounds;
  }

  // The top-left (red) quadrant lies on the "Before" side, the top-right (lime) one on the "After" side.
  struct Sides {
    QRgb before = 0;
    QRgb after = 0;
  };
  Sides Seen() {
    const QImage shown = Preview()->grab().toImage();
    const QRect picture = PictureBounds(shown);
    if (picture.width() < 40) return {};
    const int y = picture.top() + picture.height() / 4;
    return {shown.pixel(picture.left() + picture.width() / 8, y), shown.pixel(picture.right() - picture.width() / 8, y)};
  }

  TempFolder media_;
};

}  // namespace

TEST_F(PreviewColourTest, ColourChangesShowOnTheUpscaledAfterSideAndStayWhenItIsRedrawn) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  const std::string clip = media_ / "quadrants.mp4";
  MakeQuadrants(clip, 160, 120);
  data_->configure()->SetBool("AutomaticallyRender", false);
  controller_->playerWrapper()->setModelProvider(std::make_shared<ConvertedPreviewModels>());
  Load({QString::fromStdString(clip)});
  ASSERT_TRUE(Preview());
  ASSERT_TRUE(controller_->playerWrapper()->isEnhancerExportEnabled()) << "super-resolution is on for a new file";

  // "Preview": the upscaled frame comes to the "After" side.
  ASSERT_TRUE(PumpUntil([&] {
    return controller_->inferenceTipVC() && controller_->inferenceTipVC()->startInferenceButton->isVisible() &&
           controller_->inferenceTipVC()->startInferenceButton->isEnabled();
  }, 10000));
  QTest::mouseClick(controller_->inferenceTipVC()->startInferenceButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return controller_->inferenceTipVC()->inferenceLoadModelLabel->text() == "Inference completed."; },
                        60000))
      << controller_->inferenceTipVC()->inferenceLoadModelLabel->text().toStdString();
  Sides seen;
  ASSERT_TRUE(PumpUntil([&] {
    seen = Seen();
    return Quadrant(seen.before) == 'R' && Quadrant(seen.after) == 'G';
  }, 5000)) << std::hex << seen.before << " " << seen.after;

  // Saturation all the way down on the colour panel: the "After" side turns grey, the "Before"
  // side (the file as it is) keeps its colour.
  ZTColorEditorOpt* colour = controller_->colorEditOpt();
  ASSERT_TRUE(colour);
  if (!controller_->playerWrapper()->isColorEditEnabled()) QTest::mouseClick(colour->optionEnableCheck(), Qt::LeftButton);
  ASSERT_TRUE(controller_->playerWrapper()->isColorEditEnabled());
  ZTSliderBar* saturation = colour->slider(ZEBlockWrapper::kSaturation);
  ASSERT_TRUE(saturation);
  ClickBar(saturation, saturation->minValue());
  ASSERT_LT(controller_->playerWrapper()->colorEditValue(ZEBlockWrapper::kSaturation), -90);
  const bool grey = PumpUntil([&] {
    seen = Seen();
    return qGray(seen.after) > 60 && Chroma(seen.after) < 40;
  }, 5000);
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS")) Preview()->grab().save(QString::fromUtf8(shots) + "/colour-after.png");
  EXPECT_TRUE(grey) << "the After side still shows " << std::hex << seen.after;
  EXPECT_EQ(Quadrant(seen.before), 'R') << std::hex << seen.before;
  EXPECT_NE(controller_->inferenceTipVC()->inferenceLoadModelLabel->text(), "AI inference is required.");

  // Bars that redraw the upscaled picture itself keep the colour changes on it.
  const struct {
    const char* name;
    ZTSliderBar* bar;
  } bars[] = {{"restore colour", colour->restoreSlider()}, {"strength", controller_->superResolutionOpt()->strengthSlider()}};
  for (const auto& bar : bars) {
    SCOPED_TRACE(bar.name);
    ASSERT_TRUE(bar.bar && bar.bar->isEnabled());
    ClickBar(bar.bar, bar.bar->minValue() + (bar.bar->maxValue() - bar.bar->minValue()) * 0.3);
    QRgb coloured = 0;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < 1500 && !coloured) {
      QTest::qWait(50);
      const QRgb after = Seen().after;
      if (Chroma(after) >= 40) coloured = after;
    }
    EXPECT_EQ(coloured, 0u) << "the After side lost the colour changes: " << std::hex << coloured;
  }
}
