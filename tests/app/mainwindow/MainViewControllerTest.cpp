// The main window's content over the real data wrapper, player wrapper and generated clips:
// split limits, header texts, loading with the sheet, drops, start-up offers and removal.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QDir>
#include <QTest>
#include <QUrl>
#include <QWidgetAction>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <map>
#include <thread>

#include "Base/CJsonConfigurations.h"
#include "Base/CrashSafeFile.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "Base/SerializationBase.h"
#include "fs/ApplicationFolders.h"
#include "EnhanceTask/EnhanceTask.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "app/mainwindow/MainWindowTestSupport.h"
#include "MainWindow/MainViewController.h"
#include "Player/Player.h"
#include "common/ImageAI/ModelKey.h"
#include "model_mgr/AppConfWrapper.h"
#include "model_mgr/CocoaModelKey.h"
#include "model_mgr/ZTModelInfoWndController.h"
#include "options/ZTSuperResolutionOpt.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTSettings.h"
#include "Utilities/ZTUtilities.h"
#include "WindowControllers/StepGuideViewController.h"
#include "WindowControllers/ZTShutdownWndCtler.h"
#include "WindowControllers/MediaInfoWndController.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/ZTMenuItemView.h"
#include "engine/Audio/NullAudioOutput.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"
#include "EnhanceTask/CZentiqData.h"
#include "Decoder/FFmpegDecoder/FFmpegDecoderPlugin.h"
#include "Decoder/FFmpegDecoder/FFmpegResource.h"
#include "Decoder/HostImage.h"
#include "ResourceTree/LocalResourceFolder.h"
#include "ResourceTree/LocalResourceManager.h"
#include "ResourceTree/PackResource.h"
#include "engine/BlockAttribute/BlockFixtures.h"
#include "support/TempFolder.h"

namespace {

using mainwindowtest::PumpUntil;
using mainwindowtest::Alerts;
using mainwindowtest::WhenModal;
using mainwindowtest::OpenInPanel;

// The fixture keeps two lifetimes apart: the clips are made once for the whole suite, while SetUp
// opens a window for each test. Settings and saved files outlive a test, which is why many tests
// below clear the tasks, restore a setting or remove a file before they end.
class MainViewControllerTest : public mainwindowtest::MainWindowSuite {
 protected:
  // A static SetUpTestSuite here hides the base class's one, so the base's is called by hand;
  // without that call the base's shared set-up would be skipped. TaskMenuTest inherits this hook
  // and runs it again as a suite of its own, so media_ is assigned afresh after the earlier suite
  // deleted it.
  static void SetUpTestSuite() {
    media_ = new TempFolder();
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) mainwindowtest::MakeClip(*media_ / name);
    MainWindowSuite::SetUpTestSuite();
  }
  static void TearDownTestSuite() { delete media_; }

  void SetUp() override { OpenWindow(); }

  // Node paths are compared with this string character by character, so tests hand over files in
  // this form and expect the same form back.
  QString Clip(const char* name) const { return QString::fromStdString(*media_ / name); }
  // Reads the folder on display, not the root: after openFolderAt the result lists the inner
  // folder's files. The order is the order of the tiles, so comparing whole lists checks the order
  // as well as the content.
  QStringList Paths() const {
    QStringList paths;
    for (const auto& node : controller_->currentDisplayFolder()->contents()) paths << node->path();
    return paths;
  }

  // Static because googletest's suite hooks have no object to work on. The folder is shared, so
  // files that one test adds are still there for the next; tests that add some either check for
  // them first or overwrite them.
  static TempFolder* media_;
};

TempFolder* MainViewControllerTest::media_ = nullptr;

}  // namespace

// Equal minimum and maximum leave the divider of the main split one place to be: 1280 - 370 = 910.
// On the left split the preview gets at least 450, and the part below keeps 230 of the height: 800
// - 230 = 570.
TEST(MainViewControllerLimits, SplitLimitsPinTheRightColumnAndKeepPreviewAndTaskListHeights) {
  EXPECT_EQ(MainViewController::MainSplitMinCoordinate(1280), 910);
  EXPECT_EQ(MainViewController::MainSplitMaxCoordinate(1280), 910);
  EXPECT_EQ(MainViewController::LeftSplitMinCoordinate(700), 450);
  EXPECT_EQ(MainViewController::LeftSplitMaxCoordinate(800), 570);
}

// Upright tiles have one size, 118 x 66, whatever they show. In the horizontal strip the height is
// 66 and the width follows the picture: 66 * 1920 / 1080 = 117.3 gives 117. The width is held
// between 32 and 500: a 10 x 1000 picture would get 0.66 and a 4000 x 100 one 2640. A folder or an
// empty picture size gives a 66 x 66 square.
TEST(MainViewControllerLimits, TileSizes) {
  struct Case {
    bool horizontal, folder;
    QSizeF picture;
    QSize expected;
  } cases[] = {
      {false, false, {1920, 1080}, {118, 66}}, {false, true, {}, {118, 66}},
      {true, true, {1920, 1080}, {66, 66}},    {true, false, {1920, 1080}, {117, 66}},
      {true, false, {10, 1000}, {32, 66}},     {true, false, {4000, 100}, {500, 66}},
      {true, false, {}, {66, 66}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MainViewController::TileSize(c.horizontal, c.folder, c.picture), c.expected) << c.picture.width();
}

// The frame rate is cut to two decimals with no trailing zeros, so 24 stays "24". A fractional
// size is truncated, not rounded: 384.7 shows as 384. Sizes are padded to four places, which is
// where the second blank before 216 comes from.
TEST(MainViewControllerLimits, HeaderTexts) {
  EXPECT_EQ(MainViewController::SourceHeaderText(QSizeF(1920, 1080), 29.97002997), QString::fromUtf8("1920 × 1080   29.97 FPS"));
  EXPECT_EQ(MainViewController::ResultHeaderText(QSizeF(384.7, 216), 24, false), QString::fromUtf8("24 FPS    384 ×  216"));
  EXPECT_EQ(MainViewController::ResultHeaderText(QSizeF(3840, 2160), 60, true), QString::fromUtf8("HDR  60 FPS  3840 × 2160"));
}

TEST(MainViewControllerLimits, UnprocessedTipSitsOnTheResultSide) {
  // The first argument times the width is where the tip's centre goes: 0.75 * 1000 - 200 / 2 =
  // 650. A tip of 600 would start at 450 and end at 1050, beyond the width of 1000, so it is moved
  // left to 1000 - 600 = 400.
  EXPECT_EQ(MainViewController::UnprocessedTipOrigin(0.75, 1000, 200), QPoint(650, 42)) << "centred when it fits";
  // Wider than the result side: as far right as it stays whole, never cut at the preview's edge.
  EXPECT_EQ(MainViewController::UnprocessedTipOrigin(0.75, 1000, 600), QPoint(400, 42));
  // Of these six pairs just 0.75 with 300 stays centred, from 600 to 900. The others run into the
  // right edge and end exactly at 1000: 0.9 with 300 would start at 750 and is moved to 700.
  for (double split : {0.75, 0.9, 1.0}) {
    for (double tip : {300.0, 600.0}) {
      const QPoint at = MainViewController::UnprocessedTipOrigin(split, 1000, tip);
      EXPECT_LE(at.x() + tip, 1000) << split << " " << tip;
      EXPECT_GE(at.x(), 0) << split << " " << tip;
    }
  }
}

TEST_F(MainViewControllerTest, StartsWithTheRootFolderHeaderTextsAndPinnedDivider) {
  EXPECT_EQ(controller_->currentDisplayFolder(), data_->dataRootFolder());
  EXPECT_EQ(controller_->beforeTitleLabel->text(), "Before");
  EXPECT_EQ(controller_->afterTitleLabel->text(), "After");
  EXPECT_EQ(controller_->resourceManageButton->text(), "Import");
  EXPECT_TRUE(controller_->isMultipleSelection());
  EXPECT_EQ(controller_->currentPlayingState(), 2);
  EXPECT_FALSE(controller_->addTaskButton->isEnabled());
  ASSERT_TRUE(controller_->stepGuideVc());
  // isVisibleTo asks whether the guide would show together with the controller, so the answer does
  // not depend on whether the window itself is on screen yet.
  EXPECT_TRUE(controller_->stepGuideVc()->isVisibleTo(controller_.get())) << "an empty library shows the guide";

  // Pending layout work has to run first, as the splitters' sizes are read and compared with the
  // window's width below.
  QCoreApplication::processEvents();
  ZTSplitView* split = controller_->mainSplitView;
  // A request far left of the pinned place must end at the pinned place, width - 370, the same
  // distance that MainSplitMinCoordinate gives for 1280.
  split->moveDivider(0, 300);
  EXPECT_EQ(split->sizes()[0], split->width() - 370) << "the right column keeps its width";
  ZTSplitView* left = controller_->leftSplitView;
  left->moveDivider(0, 100);
  EXPECT_GE(left->sizes()[0], 450);
  left->moveDivider(0, left->height());
  // The limit of 230 is measured from the divider's position to the bottom, and the divider's
  // handle lies within it. The list's own height may therefore be smaller by the width of the
  // handle.
  EXPECT_GE(left->sizes()[1], 230 - left->handleWidth()) << "the task list keeps its height";
}

// The icon item view drawing a menu item; null for an item of another kind.
static ZTIconMenuItemView* ItemView(QAction* action) {
  auto* item = qobject_cast<QWidgetAction*>(action);
  // A widget action with no default widget, or with one of another class, gives null as well, so
  // callers check the view before they use it.
  return item ? qobject_cast<ZTIconMenuItemView*>(item->defaultWidget()) : nullptr;
}

// True when the button draws the named image in its normal look.
static bool ShowsImage(const QAbstractButton* button, const char* name) {
  // Both pictures are brought to one pixel format, since QImage's comparison is meant to tell the
  // pixels apart and not the formats. The icon is drawn at its button's icon size with a device
  // ratio of 1.0, so a high-density screen does not yield a larger picture than expected.
  const QImage expected = ZTNamedImage(QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32);
  const QImage shown = button->icon().pixmap(button->iconSize(), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
  // Two null images compare as equal, so a misspelt name on a button without an icon would pass.
  // The null check turns that into a failure.
  return !expected.isNull() && shown == expected;
}

TEST_F(MainViewControllerTest, ButtonsAndLibraryMenuShowTheImagesOfTheirState) {
  EXPECT_TRUE(ShowsImage(controller_->playButton, "mainctrl_play_nor"));
  EXPECT_TRUE(ShowsImage(controller_->singlePreviewButton, "ZTPreviewSingleSelected"));
  EXPECT_TRUE(ShowsImage(controller_->doublePreviewButton, "ZTPreviewDoubleNor"));
  EXPECT_TRUE(ShowsImage(controller_->addTaskButton, "mainctrl_add_nor"));
  EXPECT_TRUE(ShowsImage(controller_->singleExportButton, "ZESingleExportNor"));
  EXPECT_TRUE(ShowsImage(controller_->exportContainerExpandBtn, "ExportConfigFoldNor"));
  EXPECT_TRUE(ShowsImage(controller_->resourceManageButton, "ZTResourceItemImportIconNor"));
  // Titled buttons keep their title; icon-only ones name themselves in the tooltip.
  EXPECT_EQ(controller_->addTaskButton->text(), "Add Task");
  EXPECT_EQ(controller_->playButton->toolTip(), "Play");

  // The two state setters and the fold are switched to their other state, checked, and then put
  // back below, so the library menu is built with the controls as they were at the start.
  controller_->setupPlayerControlSate(1);
  EXPECT_TRUE(ShowsImage(controller_->playButton, "mainctrl_stop_nor"));
  EXPECT_EQ(controller_->playButton->toolTip(), "Pause");
  controller_->setupAddTaskState(1);
  EXPECT_TRUE(ShowsImage(controller_->addTaskButton, "mainctrl_mdf_nor"));
  EXPECT_EQ(controller_->addTaskButton->text(), "Apply");
  controller_->exportConfigExpand(false);
  EXPECT_TRUE(ShowsImage(controller_->exportContainerExpandBtn, "ExportConfigExpandNor"));
  controller_->exportConfigExpand(true);
  controller_->setupAddTaskState(0);
  controller_->setupPlayerControlSate(0);

  // An empty library: every item of its menu carries an icon, the disabled ones their dim look.
  QMenu* menu = controller_->collectionViewMenuForItem(controller_->resourceManagementCollectionView, QModelIndex());
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    const ZTIconMenuItemView* view = ItemView(action);
    ASSERT_TRUE(view) << action->text().toStdString();
    EXPECT_FALSE(view->enabledImage.isNull()) << action->text().toStdString();
    EXPECT_FALSE(view->disabledImage.isNull()) << action->text().toStdString();
  }
  delete menu;
}

TEST_F(MainViewControllerTest, TwoFilesLoadedThenTheSecondAlreadyListedKeepsTheSheetOpen) {
  // The default clip is 96 x 54 at 12 frames a second and lasts one second, which the header text
  // and the time bar's 1000 ms below rely on.
  Load({Clip("a.mp4"), Clip("b.mp4")});
  EXPECT_EQ(Paths(), QStringList({Clip("a.mp4"), Clip("b.mp4")}));
  ZTResMediaLoadProgressWC* sheet = controller_->mediaLoadingController();
  EXPECT_FALSE(sheet->isVisible()) << "every file loaded: the sheet closed itself";
  EXPECT_FALSE(controller_->stepGuideVc()->isVisibleTo(controller_.get()));
  ASSERT_TRUE(controller_->playerWrapper()->currentResource());
  EXPECT_EQ(controller_->playerWrapper()->currentResource()->path(), Clip("a.mp4"));
  EXPECT_TRUE(controller_->addTaskButton->isEnabled());
  EXPECT_EQ(controller_->beforeResolutionLabel->text(), QString::fromUtf8("  96 ×   54   12 FPS"));
  EXPECT_EQ(controller_->trimProgressBar->maxTime(), 1000) << "the time bar spans the clip";

  // A drop: c is new, b is already listed.
  QMimeData drop;
  // The new file comes first and the listed one second, so the later selection check can tell a
  // choice by request order from a choice by list order. After the load the rows are a, b, c; b is
  // row 1 although c was named first.
  drop.setUrls({QUrl::fromLocalFile(Clip("c.mp4")), QUrl::fromLocalFile(Clip("b.mp4"))});
  EXPECT_FALSE(controller_->acceptDrop(&drop, controller_->resourceManagementCollectionView))
      << "a drag from the library itself is refused";
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.invalid/x.mp4"))});
  EXPECT_FALSE(controller_->acceptDrop(&remote, nullptr)) << "no local file: refused";
  ASSERT_TRUE(controller_->acceptDrop(&drop, nullptr));
  // The refusal of b is waited for as well as the end of the load, since the checks below read the
  // log and the sheet that stays open because of it.
  ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && sheet->logText().contains("Failed"); }));
  EXPECT_EQ(Paths().size(), 3);
  EXPECT_TRUE(sheet->isVisible()) << "a failed file keeps the sheet open";
  EXPECT_EQ(sheet->cancelButton->text(), "OK");
  EXPECT_TRUE(sheet->logText().contains("Loading file: " + Clip("c.mp4"))) << sheet->logText().toStdString();
  EXPECT_TRUE(sheet->logText().contains("Failed to load file: " + Clip("b.mp4"))) << sheet->logText().toStdString();
  EXPECT_EQ(controller_->resourceManagementCollectionCurrentSelectedIndex(), 1)
      << "the first listed node of the request is selected: b, before c";
  sheet->cancelButton->click();
  EXPECT_FALSE(sheet->isVisible());
}

// A clip named twice in one load (as a command line may name it): one tile, and the sheet tells
// the second entry as an existing file.
TEST_F(MainViewControllerTest, AClipNamedTwiceInOneLoadGetsOneTileAndTheSecondIsAnExistingFile) {
  Load({Clip("a.mp4"), Clip("a.mp4")});
  EXPECT_EQ(Paths(), QStringList({Clip("a.mp4")}));
  EXPECT_EQ(controller_->resourceManagementCollectionView->model()->rowCount(), 1);
  ZTResMediaLoadProgressWC* sheet = controller_->mediaLoadingController();
  const QString log = sheet->logText();
  // The loading line is written for the entry that is accepted and not for the repeated one, so it
  // appears once although the file was named twice.
  EXPECT_EQ(log.count("Loading file: " + Clip("a.mp4")), 1) << log.toStdString();
  EXPECT_TRUE(log.contains("Failed to load file: " + Clip("a.mp4") + ",   Existing file.\n")) << log.toStdString();
  EXPECT_TRUE(sheet->isVisible());
  sheet->cancelButton->click();
}

// A new user's first loading ends with the model information window over the main window, marked
// seen; the loading's end does not wait for it (the main queue goes on), Escape closes it, and the
// next loading opens nothing.
TEST_F(MainViewControllerTest, FirstLoadingOpensTheModelInformationOnce) {
  CConfigurations* defaults = data_->appConfigure()->Settings();
  // Without the key the settings look like those of a new user, which is what makes the window
  // open at the end of the loading.
  defaults->Remove("FirstChangeModelTipDisplayed");
  // The destructor marks the window as seen again even when an assertion leaves the test early.
  // Otherwise the next test to load a clip would find the modal window over its own.
  struct Restore {
    CConfigurations* defaults;
    ~Restore() { defaults->SetBool("FirstChangeModelTipDisplayed", true); }
  } restore{defaults};
  // A nested event loop would end only here, and the loading's end with it.
  ZTModelInfoWndController* waitedFor = nullptr;
  // If the loading's end opened the window in a nested event loop, Load would not return by
  // itself. After 15 seconds the timer then closes the window and notes it in waitedFor, so the
  // test fails with a message instead of hanging. When Load returns in time, the timer is stopped
  // and waitedFor stays null.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    waitedFor = qobject_cast<ZTModelInfoWndController*>(QApplication::activeModalWidget());
    if (waitedFor) waitedFor->reject();
  });
  guard.start(15000);
  Load({Clip("a.mp4")});
  guard.stop();
  EXPECT_FALSE(waitedFor) << "the loading's end waited for the window";
  ZTModelInfoWndController* window = controller_->superResolutionOpt()->modelInfoWindow();
  ASSERT_TRUE(window && window->isVisible());
  mainwindowtest::CloseModalOnFailure closer(window);
  EXPECT_EQ(QApplication::activeModalWidget(), window);
  EXPECT_TRUE(defaults->GetBool("FirstChangeModelTipDisplayed", false));
  EXPECT_EQ(controller_->playerWrapper()->currentResource()->path(), Clip("a.mp4")) << "the loading ended first";
  bool ran = false;
  // The block runs when the main queue is served, so it proves that the modal window does not hold
  // the queue up. It writes to a local variable, and the pump that follows keeps that variable in
  // scope while the block is due.
  ZTDispatchMainAsync([&] { ran = true; });
  EXPECT_TRUE(PumpUntil([&] { return ran; }, 5000)) << "the main queue stalled while the window shows";
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());

  // Waiting for b to become the previewed resource shows that the second loading has gone through
  // its end, the moment at which the window would have opened again.
  controller_->loadResource({Clip("b.mp4")});
  // Its end selects and previews b.
  ASSERT_TRUE(PumpUntil([&] {
    auto shown = controller_->playerWrapper()->currentResource();
    return shown && shown->path() == Clip("b.mp4");
  }));
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

namespace {

// Beyond a thousand videos the library takes no more: the sheet says so once, about the first
// file left out, with how many of the files handed over were added.
TEST_F(MainViewControllerTest, AFullLibraryTellsHowManyOfTheFilesItTook) {
  std::shared_ptr<LocalResourceManager> library = data_->c_data()->GetResourceManager();
  ASSERT_TRUE(library);
  std::shared_ptr<LocalResourceFolder> root = library->GetVideoRoot();
  // The root's children are noted before the filling. The new cells are found afterwards as the
  // difference, because AddResource is called here without a returned cell to keep.
  const std::vector<std::shared_ptr<Cell>> before = root->GetChildren();
  // 998 videos listed already, quietly (no tiles) and not on disk.
  for (int i = 0; i < 998; ++i) {
    const std::string path = "/absent/listed" + std::to_string(i) + ".mp4";
    auto resource = blockfixture::VideoFile(64, 48, 0, true, MakeFileId(path.c_str()));
    resource->SetRelativePath(path);
    auto pack = std::make_shared<PackResource>(resource);
    // A separate copy of the pointer is handed over on each turn, so root still names the video
    // root for the next turn and for the clean-up, whatever the call does with its argument.
    std::shared_ptr<LocalResourceFolder> into = root;
    library->AddResource(pack, into, false, "");
  }
  std::vector<std::shared_ptr<Cell>> listed;
  for (const auto& cell : root->GetChildren())
    if (std::find(before.begin(), before.end(), cell) == before.end()) listed.push_back(cell);
  // Taken out again at the end, the removal's event handled before the window goes: the wrapper
  // hands it to the last removal's handler, here one of this test's own.
  struct Unlist {
    std::shared_ptr<LocalResourceManager> library;
    std::shared_ptr<LocalResourceFolder> root;
    // A reference to the list declared before this guard. Locals are destroyed in reverse order,
    // so the list is still there when the destructor reads it.
    std::vector<std::shared_ptr<Cell>>& cells;
    ~Unlist() {
      bool handled = false;
      // An empty removal changes nothing in the library and just installs the handler. The real
      // removal then goes straight through the library manager, and its event comes back later
      // through the event loop, hence the pump. The last call replaces the handler, as it refers
      // to the local variable handled.
      data_->removeMediaFiles({}, nullptr, [&](const std::vector<std::shared_ptr<ZTResourceNode>>&) { handled = true; });
      library->RemoveResources(cells, root);
      PumpUntil([&] { return handled; }, 5000);
      data_->removeMediaFiles({}, nullptr, {});
    }
  } unlist{library, root, listed};
  // Checked after the guard is in place, so even a wrong count is followed by the removal of the
  // entries.
  ASSERT_EQ(listed.size(), 998u);

  Load({Clip("a.mp4"), Clip("b.mp4"), Clip("c.mp4")});
  EXPECT_EQ(Paths(), QStringList({Clip("a.mp4"), Clip("b.mp4")}));
  ZTResMediaLoadProgressWC* sheet = controller_->mediaLoadingController();
  EXPECT_TRUE(sheet->isVisible());
  const QString log = sheet->logText();
  const QString full = "Failed to load file: " + Clip("c.mp4") +
                       ", Resource limit reached. Unable to add more resources. The library holds at most 1000 "
                       "videos: 2 of the 3 videos were added and 1 was not. Remove videos you no longer need, then "
                       "add the others again.\n";
  EXPECT_TRUE(log.contains(full)) << log.toStdString();
  // The full-library message is given once for the whole request and carries the totals. More
  // files left out would change the numbers in it, not the count of messages.
  EXPECT_EQ(log.count("Resource limit reached"), 1) << log.toStdString();
  sheet->cancelButton->click();
}

}  // namespace

TEST_F(MainViewControllerTest, RemovingAsksAndCancelKeepsEverything) {
  Load({Clip("a.mp4"), Clip("b.mp4")});
  {
    // While an Alerts object lives it answers the message boxes from its list and records their
    // titles. The inner block ends it, so the second part starts with empty records and can
    // compare from scratch.
    Alerts alerts;
    alerts.answers = {kZTAlertFirstButtonReturn};
    controller_->resourceManagementCollectionSelectItemAtIndex(0);
    controller_->removeCurrentSelectedResource();
    ASSERT_EQ(alerts.messages, QStringList({"Are you sure you want to remove the selected videos?"}));
    EXPECT_EQ(Paths().size(), 2) << "Cancel removes nothing";
  }
  Alerts alerts;
  // The order of the buttons belongs to the question: here the first button is Cancel and the
  // second removes, whereas in the start-up question further down the first button is the one that
  // agrees.
  alerts.answers = {kZTAlertSecondButtonReturn};
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->removeCurrentSelectedResource();
  EXPECT_EQ(Paths(), QStringList({Clip("b.mp4")}));
  ASSERT_TRUE(controller_->playerWrapper()->currentResource());
  // The removed clip was the one previewed. The preview must go to a clip that is still listed,
  // and it becomes empty only when the list does, as the clearing below shows.
  EXPECT_EQ(controller_->playerWrapper()->currentResource()->path(), Clip("b.mp4")) << "the preview moves on";

  alerts.answers = {kZTAlertSecondButtonReturn};
  controller_->trashCurrentAllItems();
  EXPECT_EQ(alerts.messages.last(), "Are you sure you want to clear all videos?");
  EXPECT_TRUE(Paths().isEmpty());
  EXPECT_FALSE(controller_->playerWrapper()->currentResource()) << "the preview empties";
  EXPECT_FALSE(controller_->addTaskButton->isEnabled());
}

TEST_F(MainViewControllerTest, PasteLoadsLocalFilesAndTheMenuFollowsTheSelection) {
  auto* clipboard = QApplication::clipboard();
  // The clipboard takes ownership of the mime data, so it is allocated with new and not deleted
  // here.
  auto* mime = new QMimeData();
  mime->setUrls({QUrl::fromLocalFile(Clip("c.mp4"))});
  clipboard->setMimeData(mime);
  controller_->previewContainerView->paste(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && controller_->mediaLoadingController(); }));
  EXPECT_EQ(Paths(), QStringList({Clip("c.mp4")}));

  // Collects the titles with "-" for a separator, so one list comparison checks the items, their
  // order and their grouping. The menu is deleted before the titles are returned, and these are
  // copies.
  auto titles = [&](const QModelIndex& index) {
    QStringList out;
    QMenu* menu = controller_->collectionViewMenuForItem(controller_->resourceManagementCollectionView, index);
    for (QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    delete menu;
    return out;
  };
  // On a tile the menu starts with the two items that concern this one file. Beside the tiles both
  // are gone together with the separator after them, and the items for the selection and the whole
  // library remain.
  EXPECT_EQ(titles(controller_->resourceModel()->index(0, 0)),
            QStringList({"Show in File Manager", "Show video information", "-", "Export current video",
                         "Export all videos", "-", "Remove selected videos", "Clear all videos"}));
  EXPECT_EQ(titles(QModelIndex()),
            QStringList({"Export current video", "Export all videos", "-", "Remove selected videos", "Clear all videos"}));
}

// Each file that does not open, or opens as no video, says why on the sheet, in the words of what
// is wrong with it.
TEST_F(MainViewControllerTest, FilesThatDoNotOpenShowTheirCauseOnTheSheet) {
  TempFolder folder;
  const QString empty = QString::fromStdString(folder.Write("empty.mp4", ""));
  // Bytes from a linear congruential generator with a fixed seed, so the file is the same at every
  // run and a failure can be repeated. The top byte of the state is used because the low bits of
  // such a generator repeat after short periods.
  std::string noise(4096, '\0');
  uint32_t state = 12345;
  for (char& byte : noise) {
    state = state * 1103515245u + 12345u;
    byte = char(state >> 24);
  }
  const QString random = QString::fromStdString(folder.Write("noise.mp4", noise));
  QFile clip(Clip("a.mp4"));
  ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
  // The first third of a real clip: it begins like proper media and stops short, which has to be
  // told apart from the noise file that is not media at all.
  const QString cut = QString::fromStdString(folder.Write("cut.mp4", clip.read(clip.size() / 3).toStdString()));
  const QString missing = QString::fromStdString(folder / "gone.mp4");
  // Opening a FIFO would wait for a writer for good.
  const QString fifo = QString::fromStdString(folder / "fifo.mp4");
  // The FIFO is made and left without a writer. The loader therefore has to notice the kind of
  // file before it opens it, or this test would not come back.
  ASSERT_EQ(::mkfifo(fifo.toStdString().c_str(), 0600), 0);
  // A clip of one frame opens, as a still picture to the decoder: no video for the library.
  const QString oneFrame = QString::fromStdString(folder / "one-frame.mp4");
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x54:rate=12 -frames:v 1 "
                              "-c:v libx264 -pix_fmt yuv420p '" + oneFrame.toStdString() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  auto* mime = new QMimeData();
  // All six go into a single paste, so the test also shows that one bad file does not keep the
  // following ones from being examined and reported.
  mime->setUrls({QUrl::fromLocalFile(missing), QUrl::fromLocalFile(empty), QUrl::fromLocalFile(random),
                 QUrl::fromLocalFile(cut), QUrl::fromLocalFile(fifo), QUrl::fromLocalFile(oneFrame)});
  QApplication::clipboard()->setMimeData(mime);
  controller_->previewContainerView->paste(nullptr);
  // The sheet must exist as well, since the checks after this wait read its state and its log.
  ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && controller_->mediaLoadingController(); }));
  ZTResMediaLoadProgressWC* sheet = controller_->mediaLoadingController();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(Paths().isEmpty());
  const QString log = sheet->logText();
  const std::pair<QString, const char*> expected[] = {
      {missing, "The file does not exist."},
      {empty, "The file is empty."},
      {random, "Not a supported media format."},
      {cut, "The file is damaged or incomplete."},
      {fifo, "The file is not a regular file."},
      {oneFrame, "The file holds a single picture, not a video."},
  };
  for (const auto& [path, cause] : expected) {
    // The path, the cause and the line's end are matched as one piece. Two causes swapped between
    // files would fail, and so would further words after the cause.
    EXPECT_TRUE(log.contains("Failed to load file: " + path + ",   " + cause + "\n"))
        << cause << "\n" << log.toStdString();
  }
  sheet->cancelButton->click();
}

TEST_F(MainViewControllerTest, StartupOfferReloadsTheLastVideosAndRemembersATickedAnswer) {
  Load({Clip("a.mp4")});
  // Saved while a is still listed: this is the state the start-up offer has to bring back after
  // the library is emptied below.
  data_->saveCurrentUserAddedResources();
  // As at a new start, before the question is settled: an emptied library does not replace the
  // saved one (an earlier test may have settled it for the shared data).
  data_->setKeepsLibrary(false);
  {
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn};
    controller_->trashCurrentAllItems();
  }
  ASSERT_TRUE(Paths().isEmpty());
  auto store = data_->configure();
  store->SetBool("ask_load_last_resource", true);
  // The check below expects one question and no other, so a backup of tasks left by an earlier
  // test is removed before the start-up runs.
  if (data_->doesAnyLocalTaskSaved()) data_->removeLocalTaskSavedBackupFile();

  Alerts alerts;
  // The flag is joined to the button's value with a bitwise or: the first button was pressed with
  // the box for not asking again ticked. One answer thus carries both facts, and both are looked
  // up in the settings at the end.
  alerts.answers = {kZTAlertFirstButtonReturn | kZTAlertSuppressedFlag};
  controller_->loadResourcesAtStartup();
  ASSERT_EQ(alerts.messages, QStringList({"Continue with your last videos?"}));
  ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && !Paths().isEmpty(); }));
  EXPECT_EQ(Paths(), QStringList({Clip("a.mp4")}));
  // Each default is the opposite of the expected value. A key that was not written would return
  // its default and fail, so the check cannot pass by absence.
  EXPECT_FALSE(store->GetBool("ask_load_last_resource", true));
  EXPECT_TRUE(store->GetBool("load_last_resource_option", false));
}

namespace {

// Holds back the queue that makes the pictures of restored clips: a decoy's picture, queued
// first, waits in its ready callback (run on the queue's thread) until released. Lives to the
// end of the process, as the queue's thread may still be in the callback.
struct ThumbnailQueueHold {
  // The mutex guards the two flags, which are shared between the test's thread and the queue's.
  // The one condition serves both directions: entered tells the test that the queue is held,
  // released tells the queue to go on.
  std::mutex mutex;
  std::condition_variable condition;
  bool entered = false;
  bool released = false;
  // Keeps the resource alive while its picture is being made and its callback waits.
  std::shared_ptr<Resource> decoy;

  // The request passes a plain pointer, so the hold comes back through self. The wait gives up the
  // mutex, which lets Hold and Release take it. Its condition is tested first, so a release that
  // came earlier is not missed, and the limit of 60 seconds frees the queue even if no release
  // comes.
  static void Ready(std::shared_ptr<HostImage>, void* self) {
    auto* hold = static_cast<ThumbnailQueueHold*>(self);
    std::unique_lock<std::mutex> lock(hold->mutex);
    hold->entered = true;
    hold->condition.notify_all();
    hold->condition.wait_for(lock, std::chrono::seconds(60), [hold] { return hold->released; });
  }
  // Queues the decoy's picture of clip and waits until the queue's thread is held in it.
  bool Hold(const std::string& clip) {
    FFmpegDecoderPlugin plugin;
    std::shared_ptr<Resource> opened = plugin.OpenResource(clip);
    if (!opened) return false;
    // The document supplies the memory for the description, so it has to live until Unserialize
    // has read it.
    rapidjson::Document doc;
    rapidjson::Value described = opened->Serialize(doc);
    // The decoy is rebuilt from a description in the same way as a restored clip, so its picture
    // goes through the queue that the test wants to block rather than being made while the file is
    // opened.
    auto resource = std::make_shared<FFmpegResource>();
    resource->Unserialize(described);
    std::shared_ptr<HostImage> image = HostImage::Create(nullptr, "");
    resource->SetThumbnail(image);
    HostImageInfo info;
    // The callback is registered before the picture is queued. The other way round the queue could
    // finish the decoy before anybody listened, and nothing would hold it.
    image->Request(&info, &Ready, this);
    resource->MakeThumbnailLater();
    decoy = resource;
    std::unique_lock<std::mutex> lock(mutex);
    // False when the queue has not reached the callback within 30 seconds. Going on without the
    // hold would make the later checks depend on timing, so the caller asserts on it.
    return condition.wait_for(lock, std::chrono::seconds(30), [this] { return entered; });
  }
  // May be called more than once: the flag stays set and a further notification changes nothing.
  // The test relies on this, releasing in its course and again through its guard.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    condition.notify_all();
  }
};

// Pixels of the tile at row, as the window last drew it, that are of a vivid colour (the test
// pictures' bars; the tile's own background and name are grey, white and black).
int VividPixelsShown(MainViewController& controller, int row) {
  LCollectionView* view = controller.resourceManagementCollectionView;
  // visualRect is relative to the list's viewport and the grab is relative to the window, so the
  // tile is moved by the viewport's place in the controller. The pixels come from the screen and
  // not from the model, so a picture that arrived without a repaint counts as not shown.
  const QRect tile = view->visualRect(view->model()->index(row, 0))
                         .translated(view->viewport()->mapTo(&controller, QPoint(0, 0)));
  const QImage shown =
      QGuiApplication::primaryScreen()->grabWindow(controller.winId(), tile.x(), tile.y(), tile.width(), tile.height()).toImage();
  int vivid = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QColor colour = shown.pixelColor(x, y);
      const int high = std::max({colour.red(), colour.green(), colour.blue()});
      const int low = std::min({colour.red(), colour.green(), colour.blue()});
      // The spread between the strongest and the weakest channel measures colour apart from
      // brightness: pure red gives 255 - 0 = 255, while white, black or any grey gives 0.
      if (high - low > 120) ++vivid;
    }
  }
  return vivid;
}

}  // namespace

// A restored clip is built from its saved description and its picture is made afterwards, on a
// queue of its own: a picture made after the library was drawn must still reach its tile (a
// 720x576 clip shown at 16:15, the last of the queue, came back without one until clicked).
TEST_F(MainViewControllerTest, ARestoredClipsPictureReachesItsTileWhenItIsMadeLater) {
  const std::string wide = *media_ / "pal-wide.mp4";
  // The picture's pixels are not square: 720 * 16 / 15 = 768, so the clip is shown as 768 x 576.
  // It is loaded second and is therefore row 1 here and after the restore.
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=720x576:r=25:d=1,setsar=16/15 "
                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + wide + "'").c_str()),
            0);
  Load({Clip("a.mp4"), QString::fromStdString(wide)});
  ASSERT_EQ(Paths(), QStringList({Clip("a.mp4"), QString::fromStdString(wide)}));
  // Shows that this tile passes the limit of 200 vivid pixels when its picture is there. Without
  // this a failure at the end could just as well come from the way of measuring.
  ASSERT_TRUE(PumpUntil([&] { return VividPixelsShown(*controller_, 1) > 200; })) << "the tile before the restore";
  data_->saveCurrentUserAddedResources();
  data_->setKeepsLibrary(false);
  {
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn};
    controller_->trashCurrentAllItems();
  }
  ASSERT_TRUE(Paths().isEmpty());
  data_->configure()->SetBool("ask_load_last_resource", true);
  if (data_->doesAnyLocalTaskSaved()) data_->removeLocalTaskSavedBackupFile();

  static ThumbnailQueueHold hold;
  // The queue has to be held before the restore starts, so that the pictures of both restored
  // clips line up behind the decoy.
  ASSERT_TRUE(hold.Hold(Clip("c.mp4").toStdString())) << "the picture queue was not held";
  // Frees the queue when an assertion ends the test early; otherwise the queue's thread would stay
  // in the callback until its own limit. The local struct may name hold because that variable is
  // static.
  struct Release {
    ~Release() { hold.Release(); }
  } release;
  Alerts alerts;
  alerts.answers = {kZTAlertFirstButtonReturn};
  controller_->loadResourcesAtStartup();
  ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && Paths().size() == 2; }));
  QCoreApplication::processEvents();
  std::shared_ptr<ZTResourceNode> restored = controller_->currentDisplayFolder()->contents()[1];
  // The missing picture proves two things at once: the clip came from its description, and the
  // queue is really held. Only then does the rest test a picture that arrives after the tiles were
  // drawn.
  ASSERT_TRUE(restored->thumb().isNull()) << "the clip was opened, not built from its description";

  hold.Release();
  // First the node must have its picture, then the tile must show it. The two waits tell a picture
  // that was not made from one that was made and not drawn.
  ASSERT_TRUE(PumpUntil([&] { return !restored->thumb().isNull(); })) << "no picture was made";
  EXPECT_TRUE(PumpUntil([&] { return VividPixelsShown(*controller_, 1) > 200; }))
      << "the picture never reached the tile: " << VividPixelsShown(*controller_, 1);
}

// A saved list of videos that cannot be read is never replaced: it is kept aside whole, the
// window says so in plain words in a message the user closes, and the next save starts afresh.
TEST_F(MainViewControllerTest, AnUnreadableSavedListIsKeptAsideAndTheUserIsTold) {
  const std::string path = ZTApplicationDataFolder() + "/loaded_resources.json";
  if (data_->doesAnyLocalTaskSaved()) data_->removeLocalTaskSavedBackupFile();
  // Any earlier list goes first, so the damaged one is the only content to be found under this
  // path.
  SerializationBase::Remove(path);
  // The JSON breaks off inside a string, right after the clip's path and before the closing quote,
  // as a half-written file would.
  const std::string damaged = R"({"RootFolder":{"RootRes":[{"path":")" + Clip("a.mp4").toStdString();
  // Written through CrashSafeFile as the real list is, so what is damaged is the content while the
  // form on disk is in order.
  CrashSafeFile().Save(path, damaged.data(), damaged.size());
  data_->configure()->SetBool("ask_load_last_resource", true);

  controller_->loadResourcesAtStartup();
  QMessageBox* box = nullptr;
  // No Alerts object is in place here, so the real message box appears. It is found among the
  // visible top-level windows while events are pumped; loadResourcesAtStartup has returned by
  // then, so the box does not block the start.
  ASSERT_TRUE(PumpUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* shown = qobject_cast<QMessageBox*>(top);
      if (shown && shown->isVisible()) box = shown;
    }
    return box != nullptr;
  }));
  EXPECT_EQ(box->text(), "Some of your saved work could not be read");
  const QString text = box->informativeText();
  EXPECT_TRUE(text.startsWith("Your list of videos from the last run could not be read: the file is damaged or "
                              "incomplete."))
      << text.toStdString();
  // The notice names what is on disk: the crash-safe form is a folder.
  const QString lead = "The folder was kept unchanged as \"";
  const int quote = text.indexOf(lead);
  ASSERT_GE(quote, 0) << text.toStdString();
  // The name is whatever stands between the quote that ends the lead and the next quote. It cannot
  // be compared as a whole, as the part after ".unreadable-" is not known in advance.
  const int start = quote + static_cast<int>(lead.size());
  const std::string named = text.mid(start, text.indexOf('"', start) - start).toStdString();
  // rfind with position 0 looks for the text at the very beginning, which makes this a test for a
  // prefix.
  EXPECT_EQ(named.rfind(path + ".unreadable-", 0), 0u) << named;
  EXPECT_TRUE(std::filesystem::is_directory(named)) << named;
  ASSERT_EQ(named.substr(named.size() - 2), ".d") << named;
  // The folder on disk has ".d" after the plain name, whereas CrashSafeFile is given the plain
  // name. The ending is cut off here so that the kept file can be loaded and removed below.
  const std::string kept = named.substr(0, named.size() - 2);
  EXPECT_FALSE(SerializationBase::FileExists(path));

  // Closed as a user does: a click on its button.
  QAbstractButton* ok = box->buttons().value(0);
  ASSERT_TRUE(ok);
  // The box may be deleted once it is closed. The guarded pointer turns null in that case, so the
  // wait can ask for either outcome without touching a dead object.
  QPointer<QMessageBox> closing(box);
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return closing.isNull() || !closing->isVisible(); }));

  // Later saves write a fresh list; the kept one stays as it was.
  Load({Clip("b.mp4")});
  data_->saveCurrentUserAddedResources();
  EXPECT_TRUE(SerializationBase::FileExists(path));
  size_t length = 0;
  std::unique_ptr<uint8_t[]> bytes = CrashSafeFile().Load(kept, &length);
  ASSERT_TRUE(bytes);
  // Compared byte for byte after a new list was saved under the original path, which shows that
  // the later save left the kept copy alone.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), length), damaged);
  SerializationBase::Remove(kept);
}

// An index is digits alone and smaller than the limit: with 3 rows "2" is the last valid one and
// "3" is refused. Signs, blanks, trailing letters and empty text are refused too, and 99999999999
// does not fit a 32-bit int and must not wrap round to a valid row.
TEST(MainViewControllerLimits, DropIndexesParseStrictly) {
  struct Case {
    const char* text;
    int limit;
    std::optional<int> expected;
  } cases[] = {
      {"0", 3, 0}, {"2", 3, 2}, {"3", 3, std::nullopt}, {"-1", 3, std::nullopt}, {"+1", 3, std::nullopt},
      {" 1", 3, std::nullopt}, {"1x", 3, std::nullopt}, {"", 3, std::nullopt}, {"99999999999", 3, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MainViewController::ParseIndex(c.text, c.limit), c.expected) << c.text;
}

TEST_F(MainViewControllerTest, AddTaskAddAnywayRowDropsAndExport) {
  Load({Clip("a.mp4"), Clip("b.mp4")});
  ZTVideoTaskManager* manager = data_->taskManager();
  ASSERT_TRUE(manager);
  ZTVideoTaskListModel* rows = controller_->taskListModel();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->rowCount(), 0);
  EXPECT_TRUE(controller_->taskEmptyPlaceholder->isVisibleTo(controller_.get()));

  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->addTaskButton->click();
  // Rows appear through the event loop after the click, so each change in the number of rows is
  // waited for and not read at once.
  ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 1; }));
  EXPECT_EQ(rows->taskAt(0)->resource()->path(), Clip("a.mp4"));
  EXPECT_FALSE(controller_->taskEmptyPlaceholder->isVisibleTo(controller_.get()));

  {
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn};
    // The same clip with a task already in the list brings up a question. Its second button goes
    // ahead, so one clip may own two tasks.
    controller_->addTaskButton->click();
    ASSERT_EQ(alerts.messages, QStringList({"Task Already Exists"}));
    ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 2; })) << "Add Anyway adds the copy";
  }

  // A library tile dropped on the table adds its file; the same data from elsewhere is refused.
  QMimeData library;
  // The payload is the tile's row as text: "1" is b, and "7" lies outside the two listed files.
  // The widget the drag came from counts as much as the data, which is why the same payload is
  // refused with no source or with the table as source.
  library.setData(kZTResourceMimeType, "1");
  EXPECT_FALSE(controller_->taskTableAcceptDrop(&library, nullptr, 0)) << "no source: a foreign drag";
  EXPECT_FALSE(controller_->taskTableAcceptDrop(&library, controller_->taskProcessingTableView, 0))
      << "library data from the table";
  QMimeData bad;
  bad.setData(kZTResourceMimeType, "7");
  EXPECT_FALSE(controller_->taskTableAcceptDrop(&bad, controller_->resourceManagementCollectionView, 0));
  ASSERT_TRUE(controller_->taskTableAcceptDrop(&library, controller_->resourceManagementCollectionView, 0));
  ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 3; }));
  // Counts the tasks for b and does not look at a certain row, so the check does not depend on
  // where the drop put the new one.
  int withB = 0;
  for (int i = 0; i < 3; ++i) withB += rows->taskAt(i)->resource()->path() == Clip("b.mp4") ? 1 : 0;
  EXPECT_EQ(withB, 1);

  // Row 2 dragged above row 0 moves there; a row number from a foreign source is refused.
  QMimeData row;
  row.setData(kZTTaskMimeType, "2");
  EXPECT_FALSE(controller_->taskTableAcceptDrop(&row, controller_->resourceManagementCollectionView, 0));
  EXPECT_FALSE(controller_->taskTableAcceptDrop(&row, nullptr, 0));
  // The task itself is remembered before the move. Two of the three tasks share a path, so the
  // path alone could not show that the right one went up.
  auto moved = rows->taskAt(2);
  ASSERT_TRUE(controller_->taskTableAcceptDrop(&row, controller_->taskProcessingTableView, 0));
  EXPECT_EQ(rows->taskAt(0), moved);
  QMimeData outOfRange;
  // With three tasks the rows are 0 to 2, so 3 is the first number that has to be refused.
  outOfRange.setData(kZTTaskMimeType, "3");
  EXPECT_FALSE(controller_->taskTableAcceptDrop(&outOfRange, controller_->taskProcessingTableView, 0));

  // A click on a row makes its task the preview's source.
  auto clicked = rows->taskAt(1);
  controller_->makeTaskAsSelected(clicked);
  EXPECT_EQ(controller_->playerWrapper()->currentTask(), clicked);
  EXPECT_EQ(controller_->singleExportButton->text(), "Export Current");

  // Export of the current preview's task starts it.
  manager->clearAllTasks();
  ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 0; }));
  // The preview still belongs to the clicked task. Selecting b's tile and running the selection
  // handler brings it back to a library clip, and the export button then has to insert a task for
  // that clip first.
  controller_->resourceManagementCollectionSelectItemAtIndex(1);
  controller_->collectionViewDidSelectItems();
  controller_->singleExportButton->click();
  ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 1; }));
  EXPECT_TRUE(controller_->startTaskRightNow());
  // Any status other than unstarted will do. The clip is short, and the task may have passed the
  // processing state between two looks.
  ASSERT_TRUE(PumpUntil([&] { return rows->taskAt(0)->status() != kZTTaskUnstart; }))
      << "the inserted task is started";
  // The running task is stopped before the list is cleared, and the wait lets the rows go before
  // the window does.
  manager->stopAllTasks();
  manager->clearAllTasks();
  PumpUntil([&] { return rows->rowCount() == 0; }, 5000);
}

// A click in the list's empty space selects nothing while the preview keeps its clip: the two
// buttons that work on the selection say what they need instead of doing nothing.
TEST_F(MainViewControllerTest, WithNoClipSelectedAddTaskAndExportCurrentSaySo) {
  Load({Clip("a.mp4")});
  LCollectionView* library = controller_->resourceManagementCollectionView;
  QWidget* viewport = library->viewport();
  // A point 5 pixels in from the lower right corner. With a single tile nothing lies there, and
  // the assertion that follows makes sure of it before the click.
  const QPoint empty(viewport->width() - 5, viewport->height() - 5);
  ASSERT_FALSE(library->indexAt(empty).isValid());
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, empty);
  ASSERT_TRUE(library->selectionModel()->selectedIndexes().isEmpty());
  ASSERT_TRUE(controller_->playerWrapper()->currentResource());
  // With a task in the preview Export Current would have something to work on, so the test makes
  // sure that it is a plain clip that stays shown.
  ASSERT_FALSE(controller_->playerWrapper()->currentTask());

  for (QPushButton* button : {controller_->addTaskButton, controller_->singleExportButton}) {
    SCOPED_TRACE(button->text().toStdString());
    ASSERT_TRUE(button->isEnabled());
    Alerts alerts;
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(alerts.messages, QStringList({"No Clip Selected"}));
    EXPECT_EQ(alerts.texts.front(), "Select a clip in the media list, then click " + button->text() + " again.");
    // Tasks reach the list through the event loop. The short wait gives a task that was added by
    // mistake the time to appear before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(data_->taskManager()->numberOfTasks(), 0);
  }

  // With the clip selected again the same click adds its task, without a word.
  const QRect tile = library->visualRect(library->model()->index(0, 0));
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, tile.center());
  Alerts alerts;
  QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
  EXPECT_TRUE(alerts.messages.isEmpty());
  EXPECT_TRUE(PumpUntil([&] { return data_->taskManager()->numberOfTasks() == 1; }));
  data_->taskManager()->clearAllTasks();
  PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }, 5000);
}

TEST_F(MainViewControllerTest, ExportListsAreRebuiltForEachSourceAndChoicesAreStored) {
  auto items = [](QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
    return out;
  };
  auto expected = [](const std::shared_ptr<IEncoderConfig>& config) {
    QStringList out;
    for (MEDIA_FORMAT format : config->GetFormatList()) out << QString::fromUtf8(MediaFormatName(format));
    return out;
  };
  auto video = CreateEncoderConfig(false);
  auto audio = CreateEncoderConfig(true);
  // The lists are filled for video first and for audio second, so an entry left from the first
  // filling would show up. MP4 is checked by name because it belongs to the first list and not to
  // the second.
  controller_->buildExportOptionsHelper(video);
  EXPECT_EQ(items(controller_->videoFormatList), expected(video));
  EXPECT_TRUE(items(controller_->videoFormatList).contains("MP4"));
  controller_->buildExportOptionsHelper(audio);
  EXPECT_EQ(items(controller_->videoFormatList), expected(audio)) << "no format of the earlier source stays";
  EXPECT_FALSE(items(controller_->videoFormatList).contains("MP4"));

  // Returns the lists to a video source, as the audio formats of the previous step would not do
  // for the choices below.
  controller_->buildExportOptionsWithDefaultConfigure(false);
  const int mkv = controller_->videoFormatList->findText("MKV");
  ASSERT_GE(mkv, 0);
  // Setting the index in code does not send Qt's activated signal, so the handler for the user's
  // choice is called directly afterwards.
  controller_->videoFormatList->setCurrentIndex(mkv);
  controller_->handleVideoFormatListAction();
  auto store = data_->configure();
  EXPECT_EQ(store->GetInt("EncodeVideoFormat", -1), static_cast<int>(MediaFormatFromName("MKV")));
  EXPECT_EQ(controller_->videoFormatList->currentText(), "MKV");
  EXPECT_TRUE(controller_->exportInfoLabel->text().startsWith("MKV [ ")) << controller_->exportInfoLabel->text().toStdString();

  const int h265 = controller_->videoCodecList->findText("H.265");
  ASSERT_GE(h265, 0);
  controller_->videoCodecList->setCurrentIndex(h265);
  controller_->handleVideoCodecListAction();
  EXPECT_EQ(store->GetInt("EncodeVideoCodec", -1), static_cast<int>(VideoCodecFromName("H.265")));
  EXPECT_TRUE(controller_->exportInfoLabel->text().startsWith("MKV [ H.265")) << controller_->exportInfoLabel->text().toStdString();
  // A task added now carries the chosen settings.
  Load({Clip("a.mp4")});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->addTaskButton->click();
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));
  // The task's own configuration is read and not the lists, so this shows that the choices were
  // carried into the task when it was added.
  auto config = controller_->taskListModel()->taskAt(0)->c_task()->GetAttribute().encoderConfig;
  ASSERT_TRUE(config);
  EXPECT_EQ(config->GetFormat(), MediaFormatFromName("MKV"));
  EXPECT_EQ(config->GetVideoCodec(), VideoCodecFromName("H.265"));
  data_->taskManager()->clearAllTasks();
  PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }, 5000);

  // A configuration saved elsewhere reaches the lists: once saved, it is the one the lists show.
  std::shared_ptr<IEncoderConfig> saved = CreateEncoderConfig(ZTApplicationDataFolder() + "/enConfig.json");
  ASSERT_TRUE(saved->SetFormat(MediaFormatFromName("MOV")));
  saved->SaveToFile();
  // The post is made on the main thread and the list is read straight after it without pumping
  // events, so the lists have to be rebuilt within this call.
  ZTPostNotificationOnMainThread("PreferencesUpdated", QVariant(), QVariantMap());
  EXPECT_EQ(controller_->videoFormatList->currentText(), "MOV");
  // The settings and the file outlive this window, so the choices are set back to -1 and the saved
  // configuration is removed; otherwise the following tests would start with MOV or MKV.
  store->SetInt("EncodeVideoFormat", -1);
  store->SetInt("EncodeVideoCodec", -1);
  SerializationBase::Remove(ZTApplicationDataFolder() + "/enConfig.json");
}

TEST_F(MainViewControllerTest, PreviewDownloadIsKeptApartFromTaskDownloadsAndPostedFromWorkers) {
  auto key = [](const char* name) {
    return CocoaModelKey(std::make_shared<ModelKey>("video_super_resolution", name, 64, 64, 1, ModelParams{}, 0,
                                                    ImageAIMemory{}, ONNXRuntime),
                         "video_super_resolution");
  };
  // From a worker: posted to the main thread, so the worker never waits for it.
  std::thread worker([&] { controller_->notifyDownloadModel(key("preview_x2")); });
  // The join comes before anything serves the main queue. A worker that waited for the main thread
  // would therefore hang the test here, and the download shows up only in the pump that follows.
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return controller_->previewDownloadingModel() != nullptr; }));
  EXPECT_EQ(controller_->previewDownloadingModel()->modelKey(), key("preview_x2").modelKey());

  Load({Clip("a.mp4")});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->addTaskButton->click();
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));
  auto task = controller_->taskListModel()->taskAt(0);
  // Two different models are in play from here on, one for the preview and one for the task. Each
  // slot is compared with its own key, so a shared slot would show at once.
  controller_->notifyVideoTaskDownloadModel(task, std::make_shared<CocoaModelKey>(key("task_x4")));
  EXPECT_EQ(controller_->currentDownloadingModel()->modelKey(), key("task_x4").modelKey());
  EXPECT_EQ(controller_->previewDownloadingModel()->modelKey(), key("preview_x2").modelKey())
      << "a task download does not replace the preview's";
  // The cancel concerns the preview's download: its slot becomes empty while the task's model
  // stays.
  controller_->notifyCancelCurretnDownload();
  EXPECT_FALSE(controller_->previewDownloadingModel());
  EXPECT_EQ(controller_->currentDownloadingModel()->modelKey(), key("task_x4").modelKey());
  data_->taskManager()->clearAllTasks();
  PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }, 5000);
}

TEST_F(MainViewControllerTest, MenuValidationFollowsSelectionAndTaskStatus) {
  EXPECT_FALSE(controller_->titlebarUpgradeBtn->isVisibleTo(controller_.get())) << "no update server";
  EXPECT_TRUE(controller_->titlebarHomeBtn->isVisibleTo(controller_.get())) << "home opens the README";
  Load({Clip("a.mp4"), Clip("b.mp4")});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  EXPECT_TRUE(controller_->validateMenuItem(200, nullptr)) << "select all: not everything is selected";
  EXPECT_TRUE(controller_->validateMenuItem(201, nullptr));
  EXPECT_TRUE(controller_->validateMenuItem(210, nullptr));
  // With both clips selected there is nothing more to select, and the information window, which
  // takes exactly one clip, is refused, while the item checked with tag 220 stays available.
  controller_->resourceManagementCollectionView->selectAll();
  EXPECT_FALSE(controller_->validateMenuItem(200, nullptr));
  EXPECT_FALSE(controller_->validateMenuItem(202, nullptr)) << "information needs exactly one";
  EXPECT_TRUE(controller_->validateMenuItem(220, nullptr));
  EXPECT_FALSE(controller_->validateMenuItem(120, nullptr)) << "no task waits";

  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->addTaskButton->click();
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));
  auto task = controller_->taskListModel()->taskAt(0);
  struct Case {
    qint64 status;
    std::map<int, bool> enabled;
  } cases[] = {
      {kZTTaskUnstart, {{100, true}, {102, false}, {103, false}, {104, true}, {101, false}, {110, false}}},
      {kZTTaskProcessing, {{100, false}, {102, true}, {103, false}, {104, false}}},
      {kZTTaskFailed, {{100, false}, {102, false}, {103, true}, {104, true}}},
      {kZTTaskFinished, {{100, false}, {103, false}, {104, false}, {121, true}}},
  };
  for (const Case& c : cases) {
    // The status is set by hand, so each state can be tried without running an encoder.
    task->setStatus(c.status);
    for (const auto& [tag, enabled] : c.enabled)
      EXPECT_EQ(controller_->validateMenuItem(tag, task), enabled) << "status " << c.status << " tag " << tag;
  }
  task->setStatus(kZTTaskUnstart);
  QMenu* menu = controller_->tableviewMenuForRow(controller_->taskProcessingTableView, 0);
  QStringList titles;
  QStringList withIcon;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    // A disabled item is marked in its title, so one comparison covers the order, the titles and
    // the enabled state. With a single task "Move to top" is off, as row 0 is already the top.
    titles << action->text() + (action->isEnabled() ? "" : "(off)");
    const ZTIconMenuItemView* view = ItemView(action);
    ASSERT_TRUE(view) << action->text().toStdString();
    // The view decides for itself whether it lights up and performs, and the action decides for
    // the menu. The two must agree, or an item would look available and do nothing.
    EXPECT_EQ(view->validate(), action->isEnabled()) << action->text().toStdString();
    if (!view->enabledImage.isNull()) withIcon << action->text();
  }
  delete menu;
  EXPECT_EQ(titles, QStringList({"Start task", "Stop(off)", "Resume task(off)", "Move to top(off)", "Modify task",
                                 "Remove", "Start all tasks", "Clear completed tasks(off)", "Clear All Tasks",
                                 "Show in File Manager(off)"}));
  EXPECT_EQ(withIcon, QStringList({"Start task", "Remove", "Start all tasks", "Show in File Manager"}));
  data_->taskManager()->clearAllTasks();
  PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }, 5000);
}

// The right-click menus, popped up by a real right click at a point of a view and driven
// through the menu's window like a user would.
namespace menus {

QMenu* RightClick(QWidget* window, QWidget* view, QPoint at) {
  // The click goes to the window and not to the view, so Qt finds the widget under the point and
  // opens the menu as for a user. The point is given in the view's coordinates and mapped to the
  // window for that.
  QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, view->mapTo(window, at));
  PumpUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 5000);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  // A menu that exists may not be on screen yet. Waiting for its window to be exposed keeps the
  // mouse and key events that follow from being sent too early. Without a menu after 5 seconds the
  // result is null.
  if (menu) PumpUntil([&] { return menu->windowHandle() && menu->windowHandle()->isExposed(); }, 5000);
  return menu;
}

ZTIconMenuItemView* Item(QMenu* menu, const char* title) {
  for (QAction* action : menu->actions())
    if (action->text() == QLatin1String(title)) return ItemView(action);
  return nullptr;
}

// True when the item view draws its highlight, which lies 5 points in from each side.
bool Lit(ZTIconMenuItemView* view) {
  QImage picture(view->size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  // Drawn with children but without the window background, so what is not painted stays
  // transparent. The sample at x = 8 and half the height lies inside the highlight, which starts
  // at x = 5, and the opaque alpha rules out a mere tint.
  view->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  return picture.pixelColor(8, view->height() / 2).rgb() == ZTSystemHighlightColor().rgb() &&
         picture.pixelColor(8, view->height() / 2).alpha() == 255;
}

void Hover(QMenu* menu, ZTIconMenuItemView* view) {
  // The item views are children of the menu, so their geometry is already in the coordinates of
  // the menu's window.
  QTest::mouseMove(menu->windowHandle(), view->geometry().center());
  QCoreApplication::processEvents();
}
void Click(QMenu* menu, ZTIconMenuItemView* view) {
  QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, view->geometry().center());
  QCoreApplication::processEvents();
}
void Key(QMenu* menu, Qt::Key key) {
  QTest::keyClick(menu->windowHandle(), key);
  QCoreApplication::processEvents();
}

}  // namespace menus

// Two unstarted tasks; the menu opens on the second row.
class TaskMenuTest : public MainViewControllerTest {
 protected:
  void SetUp() override {
    MainViewControllerTest::SetUp();
    Load({Clip("a.mp4"), Clip("b.mp4")});
    // Each task is waited for before the next clip is selected, which fixes the order: the first
    // row is a and the second is b. The tests need a second row, since only there can "Move to
    // top" do something.
    for (int i : {0, 1}) {
      controller_->resourceManagementCollectionSelectItemAtIndex(i);
      controller_->addTaskButton->click();
      ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == i + 1; }));
    }
    rows_ = controller_->taskListModel();
    first_ = rows_->taskAt(0);
    second_ = rows_->taskAt(1);
    ASSERT_EQ(second_->status(), kZTTaskUnstart);
  }
  QMenu* OpenOnSecondRow() {
    LTableView* table = controller_->taskProcessingTableView;
    return menus::RightClick(controller_.get(), table->viewport(), table->visualRect(rows_->index(1, 0)).center());
  }
  // True as soon as no popup is open. The menu's own pointer is not used, so it does not matter
  // what becomes of the menu after it closes.
  static bool Closes() { return PumpUntil([] { return !QApplication::activePopupWidget(); }, 5000); }

  ZTVideoTaskListModel* rows_ = nullptr;
  ZTVideoTaskPtr first_, second_;
};

TEST_F(TaskMenuTest, ItemsAreIconItemViewsAndOnlyAValidOneLightsUpAndPerformsOnAClick) {
  QMenu* menu = OpenOnSecondRow();
  ASSERT_TRUE(menu);
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    ZTIconMenuItemView* view = ItemView(action);
    ASSERT_TRUE(view) << action->text().toStdString();
    EXPECT_EQ(view->title(), action->text());
    EXPECT_EQ(view->height(), 24);
    EXPECT_GE(view->width(), 250);
  }
  // An unstarted task cannot be resumed: the item neither lights up nor performs.
  ZTIconMenuItemView* resume = menus::Item(menu, "Resume task");
  ZTIconMenuItemView* moveToTop = menus::Item(menu, "Move to top");
  ASSERT_TRUE(resume && moveToTop);
  menus::Hover(menu, resume);
  EXPECT_FALSE(menus::Lit(resume));
  // The click lands on an item the task refuses. An open menu, an unchanged status and an
  // unchanged order together show that nothing was performed.
  menus::Click(menu, resume);
  EXPECT_TRUE(menu->isVisible()) << "the menu stays open";
  EXPECT_EQ(second_->status(), kZTTaskUnstart);
  EXPECT_EQ(rows_->taskAt(1), second_);
  menus::Hover(menu, moveToTop);
  EXPECT_TRUE(menus::Lit(moveToTop));
  EXPECT_FALSE(menus::Lit(resume));
  menus::Click(menu, moveToTop);
  EXPECT_TRUE(Closes());
  EXPECT_EQ(rows_->taskAt(0), second_);
  EXPECT_EQ(rows_->taskAt(1), first_);
}

TEST_F(TaskMenuTest, KeysGoOnFromThePointersItemWithOneHighlightAndReturnPerformsIt) {
  QMenu* menu = OpenOnSecondRow();
  ASSERT_TRUE(menu);
  ZTIconMenuItemView* start = menus::Item(menu, "Start task");
  ZTIconMenuItemView* moveToTop = menus::Item(menu, "Move to top");
  ASSERT_TRUE(start && moveToTop);
  menus::Hover(menu, start);
  EXPECT_TRUE(menus::Lit(start));
  // "Stop" and "Resume task" stand between the two items and are off for an unstarted task. One
  // key press therefore has to skip both and go from the item the pointer chose to "Move to top".
  menus::Key(menu, Qt::Key_Down);
  EXPECT_TRUE(menus::Lit(moveToTop)) << "past the two items an unstarted task refuses";
  EXPECT_FALSE(menus::Lit(start)) << "one highlight";
  menus::Key(menu, Qt::Key_Return);
  EXPECT_TRUE(Closes());
  EXPECT_EQ(rows_->taskAt(0), second_);
  EXPECT_EQ(second_->status(), kZTTaskUnstart) << "only the highlighted item runs";
}

TEST_F(MainViewControllerTest, LibraryMenuItemViewOpensTheMediaInformationByAClick) {
  // Counts visible windows alone, so one that was closed and still waits to be deleted is left
  // out.
  auto openWindows = [] {
    std::vector<MediaInfoWndController*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<MediaInfoWndController*>(widget); window && window->isVisible())
        found.push_back(window);
    return found;
  };
  Load({Clip("a.mp4")});
  LCollectionView* library = controller_->resourceManagementCollectionView;
  QMenu* menu = menus::RightClick(controller_.get(), library->viewport(),
                                  library->visualRect(controller_->resourceModel()->index(0, 0)).center());
  ASSERT_TRUE(menu);
  ZTIconMenuItemView* info = menus::Item(menu, "Show video information");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->validate());
  EXPECT_TRUE(openWindows().empty());
  menus::Click(menu, info);
  const auto opened = openWindows();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.front()->filePath(), Clip("a.mp4"));
  EXPECT_FALSE(QApplication::activePopupWidget());
  QPointer<MediaInfoWndController> window = opened.front();
  window->close();
  // The pointer turns null when the window is deleted, so closing must also free it and not just
  // hide it.
  EXPECT_TRUE(PumpUntil([&] { return window.isNull(); }, 5000));
}

TEST_F(MainViewControllerTest, ShutdownBoxArmedPowersOffOnceAfterTheLastTaskAndCountdown) {
  std::atomic<int> powerOffs{0};  // counted on the window's power-off thread
  ZTShutdownWndCtler* countdown = controller_->shutdownWindow();
  // Replaces the real power-off with a counter, so running the test does not turn the machine off.
  // It has to be in place before the box is ticked.
  countdown->setPowerOff([&] {
    ++powerOffs;
    return QString();
  });
  countdown->setTickInterval(1);
  {
    Alerts alerts;
    alerts.answers = {kZTAlertSecondButtonReturn};
    // The button is pressed twice: after Cancel it must fall back to unchecked, and after the
    // agreement it must stay checked, as the countdown below depends on it.
    controller_->exportFinishShutdownBtn->click();
    EXPECT_EQ(alerts.messages, QStringList({"Auto-Shutdown Activated"}));
    EXPECT_FALSE(controller_->exportFinishShutdownBtn->isChecked()) << "Cancel leaves it off";
    alerts.answers = {kZTAlertFirstButtonReturn};
    controller_->exportFinishShutdownBtn->click();
    EXPECT_TRUE(controller_->exportFinishShutdownBtn->isChecked());
  }
  Load({Clip("a.mp4")});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->addTaskButton->click();
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));
  auto task = controller_->taskListModel()->taskAt(0);
  // The end of the task is reported by hand instead of encoding the clip. It is the one task in
  // the list, so its end has to start the countdown.
  controller_->notifyVideoTaskStatusDidChange(task, kZTTaskFinished, QString());
  EXPECT_TRUE(countdown->isCounting());
  ASSERT_TRUE(PumpUntil([&] { return powerOffs > 0; }, 10000));
  // The condition is never met, so this just serves events for 100 ms. A second power-off would be
  // counted in that time.
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(powerOffs, 1);
  data_->taskManager()->clearAllTasks();
  PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }, 5000);
}

TEST_F(MainViewControllerTest, ExportAreaFoldsTo60AndExpandsTo272) {
  controller_->exportConfigExpand(false);
  // The layout has to be worked out before heights are read, here and after the expansion.
  QCoreApplication::processEvents();
  EXPECT_FALSE(controller_->exportExtraOptionContainer->isVisibleTo(controller_.get()));
  EXPECT_EQ(controller_->videoExportSettingContainerView->height(), 60);
  const int folded = controller_->videoPropertyBackgroundView->height();
  controller_->exportConfigExpand(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(controller_->exportExtraOptionContainer->isVisibleTo(controller_.get()));
  // The expanded area may be larger than 272 but not smaller, while the folded one is exactly 60.
  // What the export area gains has to come off the option column above, which the last check
  // compares with its folded height.
  EXPECT_GE(controller_->videoExportSettingContainerView->height(), 272);
  EXPECT_LT(controller_->videoPropertyBackgroundView->height(), folded) << "the option column gives the room back";
}

TEST_F(MainViewControllerTest, ClosingAsksOnlyWhileTasksAreUnprocessed) {
  Alerts alerts;
  EXPECT_FALSE(controller_->isAnyProgress());
  EXPECT_TRUE(alerts.messages.isEmpty());
  Load({Clip("a.mp4")});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->addTaskButton->click();
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));
  // One answer for each of the two questions, used in order: first Cancel, then Exit. The result
  // says whether closing should be held back, so Cancel gives true and Exit gives false, even
  // though the task is still there.
  alerts.answers = {kZTAlertSecondButtonReturn, kZTAlertFirstButtonReturn};
  EXPECT_TRUE(controller_->isAnyProgress()) << "Cancel keeps the window";
  EXPECT_FALSE(controller_->isAnyProgress()) << "Exit closes it";
  EXPECT_EQ(alerts.messages, QStringList({"Exit Confirmation", "Exit Confirmation"}));
  data_->taskManager()->clearAllTasks();
  PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }, 5000);
}

TEST_F(MainViewControllerTest, TheOpenDialogIsQtsOwnAndLoadsTheChosenFiles) {
  QStringList filters;
  // Starts with the value that fails, so a dialog that did not open cannot pass the check.
  bool native = true;
  QString openedIn;
  ZTSettings().remove("LastPicturesSelectedFolder");
  // The handler is set up before the click, because the click does not return while the dialog is
  // open. What the handler stores in the local variables is read after that.
  WhenModal([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    ASSERT_TRUE(dialog);
    native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    openedIn = dialog->directory().absolutePath();
    filters = dialog->nameFilters();
    OpenInPanel(dialog, QString::fromStdString(media_->Path()), QStringLiteral("\"a.mp4\" \"c.mp4\""));
  });
  controller_->resourceManageButton->click();
  EXPECT_FALSE(native);
  EXPECT_EQ(openedIn, QDir::homePath()) << "a first open starts in the home folder";
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.front().contains("*.mp4")) << filters.front().toStdString();
  ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && Paths().size() == 2; }));
  EXPECT_EQ(Paths(), QStringList({Clip("a.mp4"), Clip("c.mp4")}));
  // The folder is stored as a file URL in text form, not as a plain path, so the expected value is
  // built the same way.
  EXPECT_EQ(ZTSettings().value("LastPicturesSelectedFolder").toString(),
            QUrl::fromLocalFile(QString::fromStdString(media_->Path())).toString());
}

TEST_F(MainViewControllerTest, ModifyingATaskShowsApplyAndApplyingEndsIt) {
  Load({Clip("a.mp4")});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->addTaskButton->click();
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));
  auto task = controller_->taskListModel()->taskAt(0);
  controller_->startEditTask(task);
  EXPECT_EQ(controller_->currentEditTask(), task);
  EXPECT_EQ(controller_->addTaskButton->text(), "Apply");
  // The trim is changed between the start of the editing and the click on Apply. The 250 ms must
  // turn up as the start of the task's range, while the number of rows stays 1.
  controller_->trimProgressBar->setTrimStartTime(250);
  controller_->addTaskButton->click();
  EXPECT_FALSE(controller_->currentEditTask());
  EXPECT_EQ(controller_->addTaskButton->text(), "Add Task");
  EXPECT_EQ(controller_->taskListModel()->rowCount(), 1) << "applying adds nothing";
  EXPECT_EQ(task->timeRange().location, 250u) << "the trim went into the task";
  data_->taskManager()->clearAllTasks();
  PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }, 5000);
}

// Tasks put back at a start can name a file inside a folder that is not the one shown: the preview
// moves to the last one's file, and the trim bar under it must give that file's range, not the
// range of the file it showed before.
TEST_F(MainViewControllerTest, ATaskForAFileOutsideTheShownFolderBringsItsRangeToTheTrimBar) {
  const std::string folder = *media_ / "longer";
  std::filesystem::create_directories(folder);
  const std::string longer = folder + "/e.mp4";
  // Three seconds long, against one second for a, so the ranges of the two files cannot be
  // confused. The clip is made once and reused if the folder already has it.
  if (!std::filesystem::exists(longer)) mainwindowtest::MakeClip(longer, "96x54", 12, 3);
  Load({Clip("a.mp4"), QString::fromStdString(folder)});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  controller_->collectionViewDidSelectItems();
  // The short clip's range must have reached the bar before it is noted; a zero taken too early
  // would make the later comparison pass too easily.
  ASSERT_TRUE(PumpUntil([&] { return controller_->trimProgressBar->trimStopTime() > 0; }));
  const qint64 shortEnd = controller_->trimProgressBar->trimStopTime();

  auto inner = std::dynamic_pointer_cast<ZTResourceFolder>(controller_->currentDisplayFolder()->contents().at(1));
  ASSERT_TRUE(inner);
  auto file = std::dynamic_pointer_cast<ZTResourceVideoNode>(inner->contents().at(0));
  ASSERT_TRUE(file);
  ZTVideoTaskManager* manager = data_->taskManager();
  // The task is given straight to the manager for a file of the inner folder while the root is
  // still on display, so the preview has to follow without a tile to select.
  manager->addVideoTasks({file}, false, false);
  ASSERT_TRUE(PumpUntil([&] {
    auto shown = controller_->playerWrapper()->currentResource();
    return shown && shown->path() == QString::fromStdString(longer);
  }));
  // The short clip ends near 1000 ms and the long one near 3000 ms. Asking for more than 1000 ms
  // above the first end tells the two apart and leaves room for small differences in the measured
  // length.
  EXPECT_TRUE(PumpUntil([&] { return controller_->trimProgressBar->trimStopTime() > shortEnd + 1000; }))
      << "trim bar ends at " << controller_->trimProgressBar->trimStopTime() << " ms, the shorter file at " << shortEnd;
  manager->clearAllTasks();
  PumpUntil([&] { return controller_->taskListModel()->rowCount() == 0; }, 5000);
}

TEST_F(MainViewControllerTest, FoldersOpenWithBackAndReturnWithImport) {
  const std::string folder = *media_ / "clips";
  std::filesystem::create_directories(folder);
  // The suite's folder may still hold this copy, so it is overwritten instead of failing on an
  // existing file.
  std::filesystem::copy_file(*media_ / "a.mp4", folder + "/d.mp4", std::filesystem::copy_options::overwrite_existing);
  Load({QString::fromStdString(folder)});
  ASSERT_EQ(controller_->currentDisplayFolder()->contents().size(), 1u);
  ASSERT_TRUE(controller_->currentDisplayFolder()->contents().front()->isFolder());
  EXPECT_TRUE(controller_->resourceModel()->data(controller_->resourceModel()->index(0, 0), Qt::SizeHintRole) ==
              QSize(118, 66));

  controller_->openFolderAt(0);
  EXPECT_NE(controller_->currentDisplayFolder(), data_->dataRootFolder());
  EXPECT_EQ(controller_->resourceManageButton->text(), "Back");
  EXPECT_EQ(Paths(), QStringList({QString::fromStdString(folder + "/d.mp4")}));
  ASSERT_TRUE(controller_->playerWrapper()->currentResource());
  // The player's index refers to the folder on display: inside it, row 0 is the file itself. Back
  // in the root, the same preview has no tile of its own, and the index gives the row of the
  // folder that contains it.
  EXPECT_EQ(controller_->resourceManagementCurrentPlayerResouceIndex(), 0);

  // One button serves both purposes: inside a folder it leads back to the parent, and in the root
  // it imports, so its text has to change along with the folder.
  controller_->resourceManageButton->click();
  EXPECT_EQ(controller_->currentDisplayFolder(), data_->dataRootFolder());
  EXPECT_EQ(controller_->resourceManageButton->text(), "Import");
  EXPECT_EQ(controller_->resourceManagementCurrentPlayerResouceIndex(), 0) << "the folder holding the preview";
}
