// A model the preview needs that is neither in the model folder nor to be downloaded: "Preview"
// says so within seconds, naming the model and what to do, the tip keeps saying it, and the
// preview goes on showing the file's picture. The window asks the application's own model
// manager, which in this process has no model file and no download server.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <string>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "Attribute/BlockAttribute/Block.h"
#include "common/ImageAIEffects/InverseTM/IInverseTM.h"
#include "common/ImageAIEffects/SuperResolution/IVideoEnhancerSREffect.h"
#include "common/ImageAIEffects/VideoAIEffect.h"
#include "model_mgr/CocoaModelKey.h"
#include "options/ZTHDROpt.h"
#include "others/GLSDRView.h"
#include "others/ZEPreviewLayoutView.h"
#include "WindowControllers/ZMInfereceProcessingVC.h"
#include "support/TempFolder.h"

namespace {

using namespace mainwindowtest;

class PreviewMissingModelTest : public MainWindowTest {
 protected:
  GLSDRView* Preview() const { return qobject_cast<GLSDRView*>(controller_->previewContainerView->leftView()); }
  QString Told() const { return controller_->inferenceTipVC()->inferenceLoadModelLabel->text(); }
  static bool NamesTheModelAndWhatToDo(const QString& text) {
    return text.contains("The Super Resolution model \"VIDEO-") && text.contains("is not in the model folder") &&
           text.contains("scripts/run");
  }
  // The quadrant colours the shown preview holds.
  QString ColoursShown() const {
    const QImage shown = Preview()->grab().toImage();
    QString found;
    for (int y = 0; y < shown.height(); y += 2)
      for (int x = 0; x < shown.width(); x += 2) {
        const QChar quadrant = QLatin1Char(Quadrant(shown.pixel(x, y)));
        if (quadrant != '?' && !found.contains(quadrant)) found += quadrant;
      }
    return found;
  }

  TempFolder media_;
};

// The converted networks for super resolution; the HDR family's models are not to be had, for
// the reason given.
class NoHdrModels : public ConvertedPreviewModels {
 public:
  explicit NoHdrModels(ZTModelFileProblem problem) : problem_(problem) {}
  bool modelExistInLocal(const CocoaModelKey& key) override {
    return key.type() != kZTModelTypeHDR && ConvertedPreviewModels::modelExistInLocal(key);
  }
  bool modelDownloadable(const CocoaModelKey&) override { return false; }
  ZTModelFileProblem modelFileProblem(const CocoaModelKey&) override { return problem_; }

 private:
  const ZTModelFileProblem problem_;
};

}  // namespace

TEST_F(PreviewMissingModelTest, PreviewSaysWhichModelIsMissingAndShowsThePicture) {
  const std::string clip = media_ / "quadrants.mp4";
  MakeQuadrants(clip, 160, 120);
  data_->configure()->SetBool("AutomaticallyRender", false);
  Load({QString::fromStdString(clip)});
  ASSERT_TRUE(Preview());
  ASSERT_TRUE(controller_->playerWrapper()->isEnhancerExportEnabled()) << "super-resolution is on for a new file";
  ASSERT_TRUE(PumpUntil([&] {
    return controller_->inferenceTipVC() && controller_->inferenceTipVC()->startInferenceButton->isVisible() &&
           controller_->inferenceTipVC()->startInferenceButton->isEnabled();
  }, 10000));

  QTest::mouseClick(controller_->inferenceTipVC()->startInferenceButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return NamesTheModelAndWhatToDo(Told()); }, 5000)) << Told().toStdString();
  EXPECT_TRUE(controller_->inferenceTipVC()->isVisible());
  EXPECT_TRUE(controller_->inferenceTipVC()->startInferenceButton->isVisible()) << "Preview looks again";
  // Neither the player's later wish for an inference nor a seek on the time bar takes the words
  // back for "AI inference is required.".
  PumpUntil([] { return false; }, 1500);
  EXPECT_TRUE(NamesTheModelAndWhatToDo(Told())) << Told().toStdString();
  QWidget* timeBar = controller_->trimProgressBar;
  QTest::mouseClick(timeBar, Qt::LeftButton, Qt::NoModifier, QPoint(timeBar->width() / 2, timeBar->height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return controller_->inferenceTipVC()->isVisible(); }, 5000));
  EXPECT_TRUE(NamesTheModelAndWhatToDo(Told())) << Told().toStdString();

  // The file's picture: its red and blue quadrants on the "Before" side (the "After" side shows it
  // dimmed, as a picture not yet enhanced).
  QString colours;
  EXPECT_TRUE(PumpUntil([&] {
    colours = ColoursShown();
    return colours.contains('R') && colours.contains('B');
  }, 5000)) << colours.toStdString();
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS"))
    controller_->grab().save(QString::fromUtf8(shots) + "/missing-model.png");

  // Pressed again, it looks for the model again and says the same.
  QTest::mouseClick(controller_->inferenceTipVC()->startInferenceButton, Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return NamesTheModelAndWhatToDo(Told()); }, 5000)) << Told().toStdString();
}


// Super resolution and HDR on, the HDR model not to be had: "Preview" says which model and why,
// and the stage whose model is there is still given it (the preview keeps it for when the HDR
// model comes). A file of the model's size that is no model is told as damaged, not as missing.
TEST_F(PreviewMissingModelTest, AStageWhoseModelIsThereGetsItWithoutTheOneThatIsNot) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  const std::string clip = media_ / "quadrants.mp4";
  MakeQuadrants(clip, 160, 120);
  data_->configure()->SetBool("AutomaticallyRender", false);
  Load({QString::fromStdString(clip)});
  ASSERT_TRUE(Preview());
  ASSERT_TRUE(controller_->playerWrapper()->isEnhancerExportEnabled()) << "super-resolution is on for a new file";
  QTest::mouseClick(controller_->hdrOpt()->optionEnableCheck(), Qt::LeftButton);
  ASSERT_TRUE(controller_->playerWrapper()->isHDREnabled());
  ZMInfereceProcessingVC* tip = controller_->inferenceTipVC();
  ASSERT_TRUE(PumpUntil([&] {
    return tip && tip->startInferenceButton->isVisible() && tip->startInferenceButton->isEnabled();
  }, 10000));
  auto stageHasModels = [](const auto& stage) {
    auto effect = std::dynamic_pointer_cast<VideoAIEffect>(stage);
    return effect && effect->HasModels();
  };

  const struct {
    const char* name;
    ZTModelFileProblem problem;
    const char* told;
  } cases[] = {
      {"missing", ZTModelFileProblem::kMissing, "is not in the model folder."},
      {"damaged", ZTModelFileProblem::kDamaged, "is damaged: its file is not a model package."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller_->playerWrapper()->setModelProvider(std::make_shared<NoHdrModels>(c.problem));
    QTest::mouseClick(tip->startInferenceButton, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Told().contains(c.told); }, 10000)) << Told().toStdString();
    EXPECT_TRUE(Told().startsWith("The HDR model \"itm-")) << Told().toStdString();
    EXPECT_FALSE(Told().contains("Super Resolution")) << Told().toStdString();
    EXPECT_TRUE(Told().contains("scripts/run")) << Told().toStdString();
    const std::shared_ptr<Block> block = controller_->playerWrapper()->currentBlock()->c_block();
    EXPECT_TRUE(stageHasModels(block->GetEffect<IVideoEnhancerSREffect>())) << "the super-resolution stage's model";
    EXPECT_FALSE(stageHasModels(block->GetEffect<IInverseTM>()));
  }
  if (const char* shots = std::getenv("ZENTIQ_SCREENSHOTS"))
    controller_->grab().save(QString::fromUtf8(shots) + "/missing-hdr-model.png");
}
