// The right-hand column of the main window over the real data wrapper, player wrapper and
// generated clips: the option panels' stack, their refresh on a file switch, the relayout after a
// fold, and the model catalogues the start-up registers for the super-resolution panel.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

#include "MainWindow/MainViewController.h"
#include "app/mainwindow/MainWindowTestSupport.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "Player/Player.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "common/ImageAI/ImageAI.h"
#include "common/ImageAI/ModelFile.h"
#include "common/ImageAI/ModelInfo.h"
#include "common/ImageAI/ModelParams.h"
#include "app/options/WidgetEvents.h"
#include "app/support/AllModelsInstalled.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTCustomSliderCell.h"
#include "custom-ui/ZTMenuItemView.h"
#include "fs/FileSystem.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/ZTModelHelper.h"
#include "options/ZTAudioDenoiseOpt.h"
#include "options/ZTColorEditorOpt.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTHDROpt.h"
#include "options/ZTMediaInfoOpt.h"
#include "options/ZTOptionPopup.h"
#include "options/ZTSuperResolutionOpt.h"
#include "options/ZTVideoEditOpt.h"
#include "others/AppDelegate.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTResourceNode.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

using mainwindowtest::PumpUntil;
using mainwindowtest::SharedDataWrapper;

using mainwindowtest::MakeClip;

// Counts "PropertyContainerSizeDidChange".
struct SizeChanges : QObject {
  SizeChanges() {
    connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, this,
            [this](const QString& name, const QVariant&, const QVariantMap&) {
              if (name == QLatin1String("PropertyContainerSizeDidChange")) ++count;
            });
  }
  int count = 0;
};

// The shipped super-resolution catalogue; empty without one.
QJsonObject ShippedCatalogue() {
  QFile file(QString::fromStdString(BundlePath() + "/config/sr_onnx_config.json"));
  return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

std::vector<std::string> ShippedStyles() {
  std::vector<std::string> styles;
  for (const QJsonValue& value : ShippedCatalogue()["arguments"].toObject()["style"].toArray())
    styles.push_back(value.toString().toStdString());
  return styles;
}

class MainViewControllerPanelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new TempFolder();
    MakeClip(*media_ / "a.mp4", "96x54");
    MakeClip(*media_ / "b.mp4", "128x72");
    wrappertest::UseNullAudioPlayers();
    // No GL needed here: each window starts (and releases) the player environment itself.
    data_ = SharedDataWrapper();
    ASSERT_TRUE(data_);
    // The application's own start-up of the model manager, as when the plug-ins start loading.
    // Kept to the end of the run, not of this suite: going, it releases the process's player
    // environment as the application does, and the suites that run after this one (in any order)
    // still need it.
    app_ = new AppDelegate();
    app_->startModelManager(data_);
    app_->waitForModelManager();
    struct ApplicationGoesLast : ::testing::Environment {
      void TearDown() override {
        delete app_;
        app_ = nullptr;
      }
    };
    ::testing::AddGlobalTestEnvironment(new ApplicationGoesLast);
  }
  static void TearDownTestSuite() { delete media_; }

  void SetUp() override {
    controller_ = std::make_unique<MainViewController>(data_);
    controller_->resize(1280, 800);
    controller_->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // Each test starts with an empty library: the removal is confirmed.
    ZTRunAlertHook previous = ZTSetRunAlertHook(
        [](const QString&, const QString&, const QStringList&) { return kZTAlertSecondButtonReturn; });
    if (!controller_->currentDisplayFolder()->contents().empty()) controller_->trashCurrentAllItems();
    ZTSetRunAlertHook(previous);
    if (auto* sheet = controller_->mediaLoadingController()) sheet->hide();
    controller_.reset();
  }

  QString Clip(const char* name) const { return QString::fromStdString(*media_ / name); }
  void Load(const QStringList& paths) {
    controller_->loadResource(paths);
    ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && controller_->mediaLoadingController(); }));
  }
  void Select(int position) {
    controller_->resourceManagementCollectionSelectItemAtIndex(position);
    controller_->collectionViewDidSelectItems();
  }
  // The panels in the container from the top down, by where they lie.
  std::vector<ZTOptionBaseViewController*> PanelsByPosition() const {
    auto panels = controller_->videoPropertyContainerView->findChildren<ZTOptionBaseViewController*>(
        QString(), Qt::FindDirectChildrenOnly);
    std::vector<ZTOptionBaseViewController*> sorted(panels.begin(), panels.end());
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return sorted;
  }
  // Each panel starts where the one above ends, the first at the top, all at x 0; the container
  // holds them all and fills its background at least.
  void ExpectStacked() const {
    int top = 0;
    for (ZTOptionBaseViewController* panel : PanelsByPosition()) {
      SCOPED_TRACE(panel->objectName().toStdString());
      EXPECT_EQ(panel->geometry().topLeft(), QPoint(0, top));
      EXPECT_EQ(panel->width(), controller_->videoPropertyContainerView->width());
      top += panel->height();
    }
    EXPECT_EQ(top, controller_->getOptionBestHeight());
    EXPECT_EQ(controller_->videoPropertyContainerView->height(),
              std::max(top, controller_->videoPropertyBackgroundView->viewport()->height()));
  }

  static TempFolder* media_;
  static ZTZentiqDataWrapper* data_;
  static AppDelegate* app_;
  std::unique_ptr<MainViewController> controller_;
};

TempFolder* MainViewControllerPanelsTest::media_ = nullptr;
AppDelegate* MainViewControllerPanelsTest::app_ = nullptr;
ZTZentiqDataWrapper* MainViewControllerPanelsTest::data_ = nullptr;

}  // namespace

TEST(MainViewControllerPanelStack, PanelsFromTheTopAndTheContainerAtLeastTheBackground) {
  struct Case {
    QSizeF background;
    std::vector<double> heights;
    QSizeF container;
    std::vector<double> tops;
  } cases[] = {
      {{370, 900}, {403, 100, 32}, {364, 900}, {0, 403, 503}},   // shorter: space below the panels
      {{370, 400}, {443, 100, 32}, {364, 575}, {0, 443, 543}},   // taller: the container grows
      {{0, 0}, {32}, {0, 32}, {0}},                               // no background: width 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background.height());
    const auto stack = MainViewController::StackOptionPanels(c.background, c.heights);
    EXPECT_EQ(stack.container, c.container);
    ASSERT_EQ(stack.frames.size(), c.tops.size());
    for (size_t i = 0; i < c.tops.size(); ++i)
      EXPECT_EQ(stack.frames[i], QRectF(0, c.tops[i], c.container.width(), c.heights[i]));
  }
}

TEST_F(MainViewControllerPanelsTest, PanelsStackInTheirOrderBelowTheMediaInformation) {
  ASSERT_TRUE(controller_->videoInfoOpt());
  EXPECT_EQ(controller_->videoInfoOpt()->parentWidget(), controller_->videoThumbInfoContaienrView);
  EXPECT_TRUE(controller_->videoInfoOpt()->noticeLabel()->isVisibleTo(controller_.get())) << "nothing selected yet";

  const auto panels = PanelsByPosition();
  ASSERT_EQ(panels.size(), 6u);
  EXPECT_TRUE(qobject_cast<ZTSuperResolutionOpt*>(panels[0]));
  EXPECT_TRUE(qobject_cast<ZTVideoEditOpt*>(panels[1]));
  EXPECT_TRUE(qobject_cast<ZTColorEditorOpt*>(panels[2]));
  EXPECT_TRUE(qobject_cast<ZTFrameInsertionOpt*>(panels[3]));
  EXPECT_TRUE(qobject_cast<ZTHDROpt*>(panels[4]));
  EXPECT_TRUE(qobject_cast<ZTAudioDenoiseOpt*>(panels[5]));
  EXPECT_EQ(panels[0]->height(), ZTSuperResolutionOpt::kHeight);
  ExpectStacked();
  EXPECT_GT(controller_->getOptionBestHeight(), controller_->videoPropertyBackgroundView->viewport()->height())
      << "at 800 points the panels scroll";

  // A window taller than the panels: the container fills the background, the panels stay on top.
  controller_->resize(1280, 2000);
  QCoreApplication::processEvents();
  EXPECT_GT(controller_->videoPropertyBackgroundView->viewport()->height(), controller_->getOptionBestHeight());
  ExpectStacked();
}

TEST_F(MainViewControllerPanelsTest, FoldsAndTheCustomSizeMoveThePanelsBelow) {
  Load({Clip("a.mp4")});
  Select(0);
  ZTSuperResolutionOpt* sr = controller_->superResolutionOpt();
  ZTVideoEditOpt* below = controller_->videoCropOpt();
  SizeChanges changes;

  sr->clickEventAction();
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(sr->height(), ZTOptionBaseViewController::kHeaderHeight);
  EXPECT_EQ(below->y(), ZTOptionBaseViewController::kHeaderHeight);
  ExpectStacked();
  sr->clickEventAction();
  EXPECT_EQ(changes.count, 2);
  EXPECT_EQ(below->y(), ZTSuperResolutionOpt::kHeight);

  ASSERT_TRUE(sr->paramScalePopup()->selectItemWithTag(0));
  emit sr->paramScalePopup()->popupAction();
  EXPECT_EQ(changes.count, 3);
  EXPECT_EQ(sr->height(), ZTSuperResolutionOpt::kCustomHeight);
  EXPECT_EQ(below->y(), ZTSuperResolutionOpt::kCustomHeight);
  ExpectStacked();

  // The denoise panel starts folded; switching it on unfolds it 6 points taller than its parts.
  ZTAudioDenoiseOpt* denoise = controller_->audioDenosizeOpt();
  const int bestBefore = int(controller_->getOptionBestHeight());
  EXPECT_EQ(denoise->height(), ZTOptionBaseViewController::kHeaderHeight);
  denoise->optionEnableCheck()->click();
  EXPECT_EQ(changes.count, 4);
  const int grown = ZTOptionBaseViewController::kHeaderHeight + denoise->optionParamsContainer()->height() + 6;
  EXPECT_EQ(denoise->height(), grown);
  EXPECT_EQ(controller_->getOptionBestHeight(), bestBefore - ZTOptionBaseViewController::kHeaderHeight + grown);
  ExpectStacked();
}

TEST_F(MainViewControllerPanelsTest, SwitchingFilesShowsEachFilesOwnSettings) {
  Load({Clip("a.mp4"), Clip("b.mp4")});
  Select(0);
  ZTMediaInfoOpt* info = controller_->videoInfoOpt();
  ZTSuperResolutionOpt* sr = controller_->superResolutionOpt();
  ZTAudioDenoiseOpt* denoise = controller_->audioDenosizeOpt();
  EXPECT_EQ(info->videoInfo2Label()->text(), "a.mp4");
  EXPECT_FALSE(info->noticeLabel()->isVisibleTo(controller_.get()));

  // a: x4 and denoise on.
  ASSERT_TRUE(sr->paramScalePopup()->selectItemWithTag(4));
  emit sr->paramScalePopup()->popupAction();
  denoise->optionEnableCheck()->click();
  ASSERT_EQ(controller_->playerWrapper()->srScale(), 4);
  ASSERT_TRUE(controller_->playerWrapper()->audioDenoiseEnabled());
  const int scaleOfB = [&] {
    Select(1);
    return controller_->playerWrapper()->srScale();
  }();
  ASSERT_NE(scaleOfB, 4) << "b keeps its own settings";

  EXPECT_EQ(info->videoInfo2Label()->text(), "b.mp4");
  EXPECT_TRUE(info->videoInfo1Label()->text().startsWith(QString::fromUtf8(" 128 ×   72"))) << info->videoInfo1Label()->text().toStdString();
  EXPECT_EQ(sr->paramScalePopup()->selectedTag(), scaleOfB);
  EXPECT_EQ(denoise->optionEnableCheck()->state(), 0);

  Select(0);
  EXPECT_EQ(info->videoInfo2Label()->text(), "a.mp4");
  EXPECT_EQ(sr->paramScalePopup()->selectedTag(), 4);
  EXPECT_EQ(denoise->optionEnableCheck()->state(), 1);
  ExpectStacked();
}

// The start-up registers the shipped catalogues: the panel lists their models and the engine
// knows the same styles (with no catalogue installed, both are empty).
TEST_F(MainViewControllerPanelsTest, StartUpRegistersTheShippedSuperResolutionCatalogue) {
  const std::vector<std::string> shipped = ShippedStyles();
  EXPECT_EQ(AIModelManager::ins().parametersOfCategroy("video_super_resolution", "style"), shipped);
  EXPECT_EQ(ImageAI::Instance().GetOptionValues("video_super_resolution", ONNXRuntime, "style"), shipped);
  EXPECT_EQ(controller_->superResolutionOpt()->paramStylePopup()->count(), int(shipped.size()));
  std::shared_ptr<AppConfWrapper> conf = data_->appConfigure();
  EXPECT_EQ(ZTModelHelper::defaultHelper().dataWrapper(), conf) << "one configuration for the whole application";
  EXPECT_TRUE(conf->HasKey("EnableProxy"));
  EXPECT_EQ(conf->GetString("ProxyModev2"), "HTTP");
  // Each shipped model is a request the inference service can be given a model for.
  for (const QString& name : ShippedCatalogue()["models"].toObject().keys()) {
    SCOPED_TRACE(name.toStdString());
    const qsizetype cut = name.lastIndexOf('_');
    ASSERT_GT(cut, 0);
    ModelParams params;
    params.category = "video_super_resolution";
    params.options = {{"style", name.left(cut).toStdString()}, {"scale", name.mid(cut + 1).toStdString()}};
    EXPECT_TRUE(ImageAI::Instance().IsModelParamsValid(params));
  }
}

// The shipped HDR styles, made and packed at set-up: the catalogue lists them in the panel's order,
// each package opens with this installation's key, and a new user's HDR panel is installed and
// can be ticked and given a style.
TEST_F(MainViewControllerPanelsTest, StartUpInstallsTheShippedHdrStyles) {
  const std::vector<std::string> styles{"itm-neutral", "itm-bright", "itm-graded"};
  EXPECT_EQ(AIModelManager::ins().parametersOfCategroy("InverseToneMapping", "style"), styles);
  EXPECT_EQ(ImageAI::Instance().GetOptionValues("InverseToneMapping", ONNXRuntime, "style"), styles);
  std::shared_ptr<ModelInfo> catalogue = AIModelManager::ins().hdrModelInfo();
  ASSERT_TRUE(catalogue) << "no HDR catalogue under " << BundlePath() << "/model/InverseToneMapping";
  for (const std::string& style : styles) {
    SCOPED_TRACE(style);
    std::shared_ptr<ModelFile> file = catalogue->OpenModelFile(style);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->IsValid());
  }
  EXPECT_TRUE(ZTIsModelTypeInstalled(kZTModelTypeHDR));

  Load({Clip("a.mp4")});
  Select(0);
  ZTHDROpt* hdr = controller_->hdrOpt();
  EXPECT_FALSE(hdr->optionTitleLabel()->text().contains("not installed")) << hdr->optionTitleLabel()->text().toStdString();
  optionstest::Click(hdr->optionEnableCheck());
  EXPECT_TRUE(controller_->playerWrapper()->isHDREnabled());
  ZTOptionPopup* models = hdr->modelListPopup();
  ASSERT_EQ(models->count(), 3);
  EXPECT_EQ(models->itemText(0), "Neutral");
  EXPECT_EQ(models->itemText(1), "Bright");
  EXPECT_EQ(models->itemText(2), "Graded");
  ASSERT_TRUE(optionstest::ChooseItem(models, 0));
  EXPECT_EQ(controller_->playerWrapper()->currentBlock()->currentModel().value_or(""), "itm-neutral");
}

// Super-resolution (on for a new file) hands the HDR stage 8-bit pictures: the HDR panel says the
// light above white is cut while it is on, and no more once it is switched off.
TEST_F(MainViewControllerPanelsTest, TheHdrPanelSaysWhatSuperResolutionCuts) {
  Load({Clip("a.mp4")});
  Select(0);
  ZTHDROpt* hdr = controller_->hdrOpt();
  auto said = [&] {
    for (QLabel* label : hdr->findChildren<QLabel*>())
      if (label->text().contains("light above white")) return true;
    return false;
  };
  ASSERT_TRUE(controller_->playerWrapper()->isEnhancerExportEnabled());
  EXPECT_TRUE(said());
  optionstest::Click(controller_->superResolutionOpt()->optionEnableCheck());
  ASSERT_FALSE(controller_->playerWrapper()->isEnhancerExportEnabled());
  EXPECT_FALSE(said());
  optionstest::Click(controller_->superResolutionOpt()->optionEnableCheck());
  EXPECT_TRUE(said());
}

// The shipped interpolation model, packed at set-up, is copied into a new user's store by the
// start-up: the store holds the bundle's package, it opens with this installation's key, and a new
// user's frame-interpolation panel is installed and can be ticked.
TEST_F(MainViewControllerPanelsTest, StartUpInstallsTheShippedInterpolationModel) {
  EXPECT_TRUE(ZTIsModelTypeInstalled(kZTModelTypeInterpolation));
  mainwindowtest::Alerts alerts;
  Load({Clip("a.mp4")});
  Select(0);
  ZTFrameInsertionOpt* interpolation = controller_->frameInsertOpt();
  EXPECT_EQ(interpolation->optionTitleLabel()->text().toStdString(), "Frame Interpolation");
  optionstest::Click(interpolation->optionEnableCheck());
  EXPECT_TRUE(controller_->playerWrapper()->isInterpolationEnabled());
  EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(" / ").toStdString();

  EXPECT_EQ(AIModelManager::ins().parametersOfCategroy("video_frame_interpolation", "style"),
            std::vector<std::string>{"flownet"});
  // A copy in the user's own store, not the bundle's file.
  const std::string stored = ZTModelHelper::LocalInterpolationModelFileFolder("onnx") + "/flownet";
  QFile copy(QString::fromStdString(stored)), shipped(QString::fromStdString(BundlePath() + "/interpolation/flownet"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << stored;
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), shipped.readAll());
  std::shared_ptr<ModelInfo> catalogue = AIModelManager::ins().interpolationModelInfo();
  ASSERT_TRUE(catalogue) << "no interpolation catalogue under " << BundlePath() << "/interpolation";
  const std::vector<std::string> names = catalogue->GetModelNames();
  ASSERT_FALSE(names.empty());
  std::shared_ptr<ModelFile> file = catalogue->OpenModelFile(names.front());
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->IsValid()) << "the package does not open with this installation's key";
}

// On a screen without HDR as on one with it, the result's header says "HDR" only while the clip's
// HDR switch is on: selecting the clip sets the preview's HDR mode from the switch, so turning the
// switch off has to end it too.
TEST_F(MainViewControllerPanelsTest, TheResultHeaderSaysHdrOnlyWhileTheSwitchIsOn) {
  ASSERT_TRUE(ZTIsModelTypeInstalled(kZTModelTypeHDR)) << "the tick would be refused in an alert";
  Load({Clip("a.mp4"), Clip("b.mp4")});
  Select(0);
  ZTHDROpt* hdr = controller_->hdrOpt();
  optionstest::Click(hdr->optionEnableCheck());
  ASSERT_TRUE(controller_->playerWrapper()->isHDREnabled());
  Select(1);
  Select(0);
  auto header = [&] { return controller_->afterResolutionLabel->text(); };
  EXPECT_TRUE(PumpUntil([&] { return header().startsWith("HDR"); })) << header().toStdString();

  optionstest::Click(hdr->optionEnableCheck());
  ASSERT_FALSE(controller_->playerWrapper()->isHDREnabled());
  EXPECT_TRUE(PumpUntil([&] { return !header().isEmpty() && !header().startsWith("HDR"); }))
      << header().toStdString();
  optionstest::Click(hdr->optionEnableCheck());
  EXPECT_TRUE(PumpUntil([&] { return header().startsWith("HDR"); })) << header().toStdString();
}

// Removing the previewed file moves the preview to the next one: the panels and the information
// follow it rather than keep the removed file's; with nothing left they show the empty state.
TEST_F(MainViewControllerPanelsTest, RemovingThePreviewedFileRefreshesThePanels) {
  Load({Clip("a.mp4"), Clip("b.mp4")});
  Select(0);
  ZTAudioDenoiseOpt* denoise = controller_->audioDenosizeOpt();
  denoise->optionEnableCheck()->click();
  ASSERT_EQ(denoise->optionEnableCheck()->state(), 1);

  ZTRunAlertHook previous = ZTSetRunAlertHook(
      [](const QString&, const QString&, const QStringList&) { return kZTAlertSecondButtonReturn; });
  controller_->removeCurrentSelectedResource();
  ASSERT_TRUE(controller_->playerWrapper()->currentResource());
  EXPECT_EQ(controller_->playerWrapper()->currentResource()->path(), Clip("b.mp4"));
  EXPECT_EQ(controller_->videoInfoOpt()->videoInfo2Label()->text(), "b.mp4");
  EXPECT_EQ(denoise->optionEnableCheck()->state(), 0);

  controller_->trashCurrentAllItems();
  ZTSetRunAlertHook(previous);
  EXPECT_TRUE(controller_->videoInfoOpt()->noticeLabel()->isVisibleTo(controller_.get()));
}

namespace {

QColor PixelAt(QWidget* widget, const QPoint& at) { return widget->grab().toImage().pixelColor(at); }

// Moves the pointer onto at in widget and waits until what lies there has been entered, as a
// user's move does. A row view lights up only while the application is active, and on entering:
// the pointer comes from a point beside at (a move to where the pointer already is, as an earlier
// test may have left it, sends nothing), and an X server delivers the move some time later.
::testing::AssertionResult Hover(QWidget* widget, const QPoint& at) {
  if (!PumpUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 5000))
    return ::testing::AssertionFailure() << "the application is not the active one";
  const QPoint beside = at + QPoint(at.x() > 2 ? -2 : 2, 0);
  QTest::mouseMove(widget, beside);
  QTest::mouseMove(widget, at);
  QWidget* under = widget->childAt(at);
  if (!under) under = widget;
  if (!PumpUntil([&] { return under->underMouse(); }, 5000))
    return ::testing::AssertionFailure() << "the pointer never entered what lies at " << at.x() << "," << at.y();
  return ::testing::AssertionSuccess();
}

// Where a menu row lies in the menu's list.
QRect RowRect(ZTOptionPopup* popup, int tag) {
  return popup->view()->visualRect(popup->model()->index(popup->indexOfTag(tag), popup->modelColumn()));
}

}  // namespace

// In the window the panels' menus are drawn by their rows' views: the scale list by badges in
// the colours its validation gives, lit under the pointer; the audio list by track rows with
// their own check boxes and the tool row with "Select All" and "Reset", in the menu.
TEST_F(MainViewControllerPanelsTest, OptionMenusAreDrawnByTheirItemViews) {
  Load({Clip("a.mp4"), QString::fromStdString(wrappertest::ThreeAudioClip())});
  controller_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(controller_.get()));
  Select(0);
  ZTOptionPopup* scale = controller_->superResolutionOpt()->paramScalePopup();
  ASSERT_TRUE(optionstest::OpenMenu(scale));
  QWidget* list = scale->view()->viewport();
  const QRect preset = RowRect(scale, 102), custom = RowRect(scale, 0);
  ASSERT_TRUE(qobject_cast<ZTMenuItemView*>(scale->itemView(scale->indexOfTag(102))));
  // A 96 × 54 file: every preset is enabled and green, the custom size orange.
  EXPECT_EQ(PixelAt(list, preset.topLeft() + QPoint(12, 11)).rgb(), ZTNamedColor("ApplicationThemeColorGreen").rgb());
  EXPECT_EQ(PixelAt(list, custom.topLeft() + QPoint(12, 11)).rgb(), ZTNamedColor("ApplicationThemeColorOrange").rgb());
  const int badgeEnd = 8 + int(ZTMenuItemView::BadgeWidth());
  EXPECT_NE(PixelAt(list, preset.topLeft() + QPoint(badgeEnd - 3, 11)).rgb(), PixelAt(list, preset.topLeft() + QPoint(badgeEnd + 1, 11)).rgb())
      << "the badge ends where \"Custom Resolution\" plus 20 ends";
  auto* presetView = qobject_cast<ZTMenuItemView*>(scale->itemView(scale->indexOfTag(102)));
  EXPECT_EQ(presetView->subtitleLabel()->text(),
            controller_->playerWrapper()->calculateScaleResolution(102, controller_->playerWrapper()->currentResource()));
  const QPoint rowEnd = preset.topLeft() + QPoint(preset.width() - 7, 11);
  EXPECT_NE(PixelAt(list, rowEnd).rgb(), ZTSystemHighlightColor().rgb());
  ASSERT_TRUE(Hover(list, preset.center()));
  EXPECT_EQ(PixelAt(list, rowEnd).rgb(), ZTSystemHighlightColor().rgb()) << "lit under the pointer";
  optionstest::ClickInMenu(scale->view(), preset.center());
  EXPECT_FALSE(scale->view()->isVisible());
  EXPECT_EQ(controller_->playerWrapper()->srScale(), 102);

  Select(1);
  ZTVideoEditOpt* edit = controller_->videoCropOpt();
  ZTOptionPopup* audio = edit->audioTrackPopup();
  ASSERT_EQ(controller_->playerWrapper()->numberOfAudioTracks(), 3);
  optionstest::Click(edit->optionEnableCheck());
  ASSERT_TRUE(optionstest::OpenMenu(audio));
  list = audio->view()->viewport();
  VEToolItemView* tools = edit->audioToolItemView();
  ASSERT_TRUE(tools);
  EXPECT_TRUE(tools->selectAllButton()->isVisible());
  EXPECT_TRUE(tools->resetAudioTrackBtn()->isVisible());
  EXPECT_EQ(tools->resetAudioTrackBtn()->text(), "Reset");

  // A track row lights up beside its check box, never under it.
  const QRect second = RowRect(audio, ZTVideoEditOpt::kAudioCheckTagBase + 1);
  ASSERT_TRUE(Hover(list, second.topLeft() + QPoint(60, second.height() / 2)));
  EXPECT_EQ(PixelAt(list, second.topLeft() + QPoint(40, 2)).rgb(), ZTSystemHighlightColor().rgb());
  EXPECT_NE(PixelAt(list, second.topLeft() + QPoint(3, 2)).rgb(), ZTSystemHighlightColor().rgb());

  // The check box adds its stream and the menu stays open; "Reset" gives the default back.
  const std::set<int> before = controller_->playerWrapper()->currentAudioSelectedIndexes();
  ASSERT_EQ(before.count(1), 0u);
  QCheckBox* box = edit->audioTrackItemView(1)->checkBtn();
  optionstest::ClickInMenu(audio->view(), box->mapTo(list, box->rect().center()));
  EXPECT_TRUE(audio->view()->isVisible());
  EXPECT_EQ(edit->audioToolItemView(), tools) << "the window's refresh keeps the open menu's rows";
  EXPECT_EQ(controller_->playerWrapper()->currentAudioSelectedIndexes().count(1), 1u);
  EXPECT_EQ(edit->selectAllState(), -1);
  QPushButton* reset = tools->resetAudioTrackBtn();
  optionstest::ClickInMenu(audio->view(), reset->mapTo(list, reset->rect().center()));
  EXPECT_TRUE(audio->view()->isVisible());
  EXPECT_EQ(controller_->playerWrapper()->currentAudioSelectedIndexes(), before);
  EXPECT_FALSE(edit->audioRowChecked(1));

  // A click beside the box makes the stream the current one and closes the menu.
  optionstest::ClickInMenu(audio->view(), second.topLeft() + QPoint(60, second.height() / 2));
  EXPECT_FALSE(audio->view()->isVisible());
  EXPECT_EQ(controller_->playerWrapper()->currentAudioTrackIndex(), 1);
  EXPECT_EQ(audio->currentText(), controller_->playerWrapper()->audioTrackNameAtIndex(1));
}

// The HDR strength slider is drawn by its default-value cell: the track tinted up to the knob,
// and a mark at 0.75 in the colour of the part of the track it lies in.
TEST_F(MainViewControllerPanelsTest, HDRStrengthSliderMarksItsDefaultValue) {
  AllModelsInstalled installed;
  Load({Clip("a.mp4")});
  Select(0);
  ZTHDROpt* hdr = controller_->hdrOpt();
  optionstest::Click(hdr->optionEnableCheck());
  ASSERT_FALSE(hdr->isParamsFold());
  ZTCellSlider* slider = hdr->strengthSlider();
  auto* cell = dynamic_cast<ZTCustomDefaultValueSliderCell*>(slider->cell());
  ASSERT_TRUE(cell);
  EXPECT_DOUBLE_EQ(cell->defaultValue / ZTHDROpt::kSliderStepsPerUnit, 0.75);

  const QRectF bar = slider->barRect();
  const int tickX = int(std::ceil(0.75 * bar.width())) - 1;
  const int trackY = int(bar.center().y());
  auto tick = [&] { return PixelAt(slider, QPoint(tickX, int(slider->knobRect().top()) + 1)).rgb(); };
  // Not every hundredth is a whole point away from its neighbours: within one of the target.
  optionstest::ClickSliderValue(slider, 90);
  EXPECT_NEAR(hdr->strengthSliderValue(), 0.9, 0.0101);
  EXPECT_NEAR(controller_->playerWrapper()->hdrStrength(), hdr->strengthSliderValue(), 1e-6);
  EXPECT_EQ(tick(), cell->tintSlotColor.rgb()) << "below the value: the tint";
  optionstest::ClickSliderValue(slider, 40);
  EXPECT_NEAR(hdr->strengthSliderValue(), 0.4, 0.0101);
  EXPECT_NEAR(controller_->playerWrapper()->hdrStrength(), hdr->strengthSliderValue(), 1e-6);
  EXPECT_DOUBLE_EQ(hdr->strengthField()->doubleValue(), hdr->strengthSliderValue());
  EXPECT_EQ(tick(), cell->backSlotColor.rgb()) << "beyond the value: the back colour";
  const QRectF knob = slider->knobRect();
  EXPECT_EQ(PixelAt(slider, QPoint(int(knob.left()) - 5, trackY)).rgb(), cell->tintSlotColor.rgb());
  EXPECT_EQ(PixelAt(slider, QPoint(int(knob.right()) + 5, trackY)).rgb(), cell->backSlotColor.rgb());
  EXPECT_EQ(PixelAt(slider, QPoint(int(knob.center().x()), int(knob.center().y()) + 5)).rgb(), cell->knobColor.rgb());
  EXPECT_NE(PixelAt(slider, QPoint(tickX + 4, int(knob.top()) + 1)).rgb(), cell->backSlotColor.rgb()) << "2 points wide";
}
