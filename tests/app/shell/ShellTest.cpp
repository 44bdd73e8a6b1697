// The application shell through the real AppDelegate's window: each menu command shows its window
// or does its work, the preferences' name pattern names the next task, the processing log reaches
// the run log and a failed task's row, and the library survives a quit and a new start.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QCursor>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QThread>
#include <QToolTip>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <optional>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Base/CJsonConfigurations.h"
#include "Base/CrashSafeFile.h"
#include "EnhanceTask/CZentiqData.h"
#include "ResourceTree/LocalResourceManager.h"
#include "Utilities/ZTAssets.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/ZTImageView.h"
#include "custom-ui/ZTCustomSliderCell.h"
#include "WindowControllers/ZTResMediaLoadProgressWC.h"
#include "WindowControllers/ZTSplitView.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTaskListModel.h"
#include "Decoder/Resource.h"
#include "options/ZTHDROpt.h"
#include "model_mgr/AppConfWrapper.h"
#include "Base/SerializationBase.h"
#include "Encoder/EncoderEnums.h"
#include "Encoder/IEncoderConfig.h"
#include "WindowControllers/ZTShutdownWndCtler.h"
#include "fs/ApplicationFolders.h"
#include "MainWindow/MainViewController.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTRevealInFinder.h"
#include "Utilities/ZTUtilities.h"
#include "WindowControllers/ZTPreferencesWindowController.h"
#include "app/mainwindow/MainWindowTestSupport.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "common/ImageAI/ProcessingLog.h"
#include "custom-ui/LTagListView.h"
#include "others/AppDelegate.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTVideoTaskManager.h"
#include "others/ZTZentiqDataWrapper.h"
#include "support/TempFolder.h"
#include "app/support/UrlRecorder.h"
#include "app/options/WidgetEvents.h"
#include "Attribute/BlockAttribute/Block.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/TaskAttribute.h"
#include "custom-ui/LCollectionView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "options/ZTColorEditorOpt.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTOptionPopup.h"
#include "options/ZTSuperResolutionOpt.h"
#include "others/ZEBlockWrapper.h"

namespace {

using mainwindowtest::Alerts;
using mainwindowtest::PumpUntil;

using mainwindowtest::MakeActive;
using mainwindowtest::MakeClip;
using mainwindowtest::WaitNoModal;
using mainwindowtest::WhenFolderPanel;
using mainwindowtest::WhenModal;

// One start of the application on the XDG folders under home: the delegate's own start-up, with
// the main window up and its start-up offer run.
class AppStart {
 public:
  explicit AppStart(const std::string& home) {
    mainwindowtest::UsePrivateXdgFolders(home);
    wrappertest::UseNullAudioPlayers();
    // As the application's main does before the delegate runs.
    EXPECT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
    delegate_ = std::make_unique<AppDelegate>();
    delegate_->applicationDidFinishLaunching();
  }
  // Up: the main window shows its areas and has made its start-up offer.
  bool WaitUntilUp() {
    return PumpUntil([this] {
      return delegate_->mainViewController() && delegate_->dataWrapper()->keepsLibrary();
    }, 60000);
  }
  AppDelegate& delegate() { return *delegate_; }
  MainViewController& controller() { return *delegate_->mainViewController(); }
  QWidget& window() { return *delegate_->mainWindow(); }
  ZTZentiqDataWrapper& data() { return *delegate_->dataWrapper(); }
  std::vector<std::shared_ptr<ZTResourceNode>> Library() { return data().dataRootFolder()->contents(); }

  void Activate() {
    ASSERT_TRUE(MakeActive(&window())) << "the window did not become active";
    controller().resourceManagementCollectionView->setFocus();
  }
  // Puts the file on the clipboard and pastes it with the keyboard; waits for the load.
  void PasteFile(const QString& path) {
    auto* mime = new QMimeData();
    mime->setUrls({QUrl::fromLocalFile(path)});
    QApplication::clipboard()->setMimeData(mime);
    const size_t before = Library().size();
    QTest::keyClick(&window(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return Library().size() == before + 1 && controller().loadFinished(); }))
        << "the pasted file was not loaded";
    WaitForTheLoadingSheet();
  }
  // A loading without failures closes its sheet by itself.
  void WaitForTheLoadingSheet() {
    ZTResMediaLoadProgressWC* sheet = controller().mediaLoadingController();
    ASSERT_TRUE(PumpUntil([&] { return !sheet || !sheet->isVisible(); }, 10000)) << "the loading sheet stays";
  }
  // Quits as the user does: Ctrl+Q.
  void Quit() {
    Activate();
    QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window().isVisible()) << "Quit closes the window";
  }
  // Chooses a menu command with the mouse: its menu's title in the menu bar, then the item.
  void Choose(const char* actionName) {
    auto* action = window().findChild<QAction*>(QLatin1String(actionName));
    ASSERT_TRUE(action) << actionName;
    QMenuBar* bar = delegate().menuBar();
    QMenu* menu = nullptr;
    for (QObject* owner : action->associatedObjects()) {
      if (auto* candidate = qobject_cast<QMenu*>(owner)) menu = candidate;
    }
    ASSERT_TRUE(menu) << actionName;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 5000)) << "the menu did not open";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }

 private:
  std::unique_ptr<AppDelegate> delegate_;
};

// Counts a notification.
struct Posted : QObject {
  explicit Posted(const char* name) {
    connect(ZTNotificationCenter::defaultCenter(), &ZTNotificationCenter::notificationPosted, this,
            [this, name = QString::fromLatin1(name)](const QString& posted, const QVariant&, const QVariantMap&) {
              if (posted == name) ++count;
            });
  }
  int count = 0;
};

class ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new TempFolder();
    media_ = new TempFolder();
    MakeClip(*media_ / "a.mp4");
    std::filesystem::create_directories(*media_ / "more");
    MakeClip(*media_ / "more/b.mp4");
    MakeClip(*media_ / "c.mp4");
    app_ = new AppStart(home_->Path());
    ASSERT_TRUE(app_->WaitUntilUp());
    // The models tasks name come from the tests' catalogue (the build ships none).
    wrappertest::InstallCatalogue();
    // The first loading's model tip window is another test's business.
    app_->data().appConfigure()->Settings()->SetBool("FirstChangeModelTipDisplayed", true);
    // Tasks write under a folder of the test's own.
    std::filesystem::create_directories(*home_ / "out");
    app_->data().configure()->SetString("OutPath", *home_ / "out");
    app_->data().configure()->SetString("STORAGED_IMAGE_PATH", *home_ / "out");
  }
  static void TearDownTestSuite() {
    delete app_;
    delete media_;
    delete home_;
  }
  void SetUp() override {
    ASSERT_TRUE(app_ && app_->delegate().mainViewController());
    app_->Activate();
  }
  QString Clip(const char* name) const { return QString::fromStdString(*media_ / name); }

  static TempFolder* home_;
  static TempFolder* media_;
  static AppStart* app_;
};

TempFolder* ShellTest::home_ = nullptr;
TempFolder* ShellTest::media_ = nullptr;
AppStart* ShellTest::app_ = nullptr;

TEST_F(ShellTest, MenuCommandsOpenTheirWindows) {
  struct Case {
    const char* action;
    QKeySequence shortcut;  // empty: chosen with the mouse
    const char* window;
  } cases[] = {
      {"downloadModelsAction", {}, "modelDownloadWindow"},
      {"networkProxyAction", {}, "networkProxyWindow"},
      {"preferencesAction", QKeySequence(QStringLiteral("Ctrl+,")), "preferencesWindow"},
      {"preferencesAction", {}, "preferencesWindow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    app_->Activate();
    Posted updated("PreferencesUpdated");
    QString shown;
    bool modal = false;
    WhenModal([&](QWidget* window) {
      shown = window->objectName();
      modal = window->isModal();
      window->close();
    });
    if (!c.shortcut.isEmpty()) {
      QTest::keySequence(&app_->window(), c.shortcut);
    } else {
      app_->Choose(c.action);
    }
    ASSERT_TRUE(PumpUntil([&] { return !shown.isEmpty(); }, 10000)) << "no window";
    EXPECT_EQ(shown, c.window);
    EXPECT_TRUE(modal);
    WaitNoModal(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(updated.count, QString(c.window) == "preferencesWindow" ? 1 : 0);
  }
}

TEST_F(ShellTest, PreferencesLeadToTheProxyWindow) {
  QStringList shown;
  WhenModal([&](QWidget* window) {
    shown << window->objectName();
    auto* preferences = qobject_cast<ZTPreferencesWindowController*>(window);
    ASSERT_TRUE(preferences);
    WhenModal(
        [&](QWidget* proxy) {
          shown << proxy->objectName();
          proxy->close();
        },
        window);
    QTest::mouseClick(preferences->networkProxyButton, Qt::LeftButton);
    preferences->close();
  });
  app_->Choose("preferencesAction");
  ASSERT_TRUE(PumpUntil([&] { return shown.size() == 2; }, 10000)) << shown.join(",").toStdString();
  EXPECT_EQ(shown, QStringList({"preferencesWindow", "networkProxyWindow"}));
  WaitNoModal(5000);
}

TEST_F(ShellTest, AdvancedLinkOpensThePreferences) {
  QPushButton* link = app_->controller().exportAdvanceBtn;
  ASSERT_TRUE(link && link->isVisible());
  QString shown;
  WhenModal([&](QWidget* window) {
    shown = window->objectName();
    window->close();
  });
  QTest::mouseClick(link, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !shown.isEmpty(); }, 10000));
  EXPECT_EQ(shown, "preferencesWindow");
}

TEST_F(ShellTest, AddCommandsAndPasteLoadIntoTheLibrary) {
  Alerts alerts;
  // Ctrl+O: the open panel; the chosen file loads.
  WhenModal([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name) {
      // Never left open: the test would wait in it for good.
      ADD_FAILURE() << "not the open panel: " << window->metaObject()->className();
      window->close();
      return;
    }
    EXPECT_EQ(dialog->objectName(), "openResourceDialog");
    // The name typed into the panel's field, as a user does. selectFile leaves the field alone
    // while it has the focus, and the panel then has nothing to open and stays.
    dialog->setDirectory(QString::fromStdString(media_->Path()));
    name->setText(QStringLiteral("a.mp4"));
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the open panel did not take a.mp4";
      dialog->reject();
    }
  });
  QTest::keyClick(&app_->window(), Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(PumpUntil([&] { return app_->Library().size() == 1 && app_->controller().loadFinished(); }));
  EXPECT_EQ(app_->Library().front()->fileName(), "a.mp4");

  // The folder command: the folder loads as a folder node holding its file.
  app_->Activate();
  WhenModal([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) {
      ADD_FAILURE() << "not the folder panel: " << window->metaObject()->className();
      window->close();
      return;
    }
    EXPECT_EQ(dialog->objectName(), "openFolderDialog");
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), media_->Path())
        << "opens where the last videos came from, not in the program's working folder";
    // Inside the folder with nothing typed, as a user who opened it and pressed Choose: the
    // panel's own listing, still loading, cannot change the answer.
    dialog->setDirectory(Clip("more"));
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the folder panel did not take the folder";
      dialog->reject();
    }
  });
  app_->Choose("addFolderAction");
  ASSERT_TRUE(PumpUntil([&] { return app_->Library().size() == 2 && app_->controller().loadFinished(); }));
  EXPECT_TRUE(app_->Library().back()->isFolder());

  // Ctrl+V with a file on the clipboard.
  app_->Activate();
  app_->PasteFile(Clip("c.mp4"));
  EXPECT_EQ(app_->Library().back()->fileName(), "c.mp4");
  if (auto* sheet = app_->controller().mediaLoadingController()) sheet->hide();

  // Each load was saved for the next start as it ended.
  ZTZentiqDataWrapper::ZTLoadedResourcesFile();
  EXPECT_TRUE(app_->data().doesAnyLocalResourcesSaved());

  Alerts clear;
  clear.answers = {kZTAlertSecondButtonReturn};
  app_->controller().trashCurrentAllItems();
}

TEST_F(ShellTest, LogFolderCommandOpensTheRunLogsFolder) {
  UrlRecorder opened;
  app_->Choose("openLogFolderAction");
  ASSERT_TRUE(PumpUntil([&] { return !opened.urls.isEmpty(); }, 5000));
  const std::string folder = app_->data().configure()->GetString("SaveLogPath", "");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(opened.urls.front(), QUrl::fromLocalFile(QString::fromStdString(folder)));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(app_->data().currentLogFile())).absolutePath() ==
              QDir(QString::fromStdString(folder)).absolutePath());
}

// A folder and a file whose names are not UTF-8 (a result named after a Latin-1 clip, its
// folder) reach the desktop under their own bytes; where nothing opens them, the alert shows
// U+FFFD for each such byte.
TEST_F(ShellTest, NamesThatAreNotUtf8OpenUnderTheirOwnBytes) {
  TempFolder media;
  const std::string folder = media / "dossier \xe8";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  const std::string file = folder + "/\xe9t\xe9 result.mp4";
  std::ofstream(file) << "x";
  const auto bytesOf = [](const QUrl& url) { return ZTPathBytes(ZTPathOfLocalFileUrl(url)).toStdString(); };
  {
    UrlRecorder opened;
    ASSERT_TRUE(ZTOpenFile(ZTPathFromBytes(folder)));
    ASSERT_TRUE(ZTRevealInFinder(ZTPathFromBytes(file)));
    ASSERT_EQ(opened.urls.size(), 2);
    EXPECT_EQ(bytesOf(opened.urls[0]), folder);
    EXPECT_EQ(bytesOf(opened.urls[1]), folder) << "the file's folder";
  }
  Alerts alerts;
  EXPECT_FALSE(ZTOpenFile(ZTPathFromBytes(folder)));
  ASSERT_FALSE(alerts.texts.isEmpty());
  EXPECT_TRUE(alerts.texts.front().contains(QString::fromUtf8("dossier \xef\xbf\xbd"))) << alerts.texts.front().toStdString();
}

// Nothing on this test desktop opens folders (the offscreen platform has no launcher): the user
// is told, and the alert names the folder.
TEST_F(ShellTest, LogFolderCommandNamesTheFolderWhenNothingOpensIt) {
  Alerts alerts;
  app_->Choose("openLogFolderAction");
  ASSERT_TRUE(PumpUntil([&] { return !alerts.messages.isEmpty(); }, 5000)) << "nothing was said";
  EXPECT_EQ(alerts.messages.front(), "The folder could not be opened.");
  const std::string folder = app_->data().configure()->GetString("SaveLogPath", "");
  EXPECT_TRUE(alerts.texts.front().contains(QDir(QString::fromStdString(folder)).absolutePath()))
      << alerts.texts.front().toStdString();
}

// Paths copied as text (quoted, as a file manager copies them, or as a file URI) load as files;
// text that names no file is named back to the user and nothing loads.
TEST_F(ShellTest, PastedTextPathsLoadAndOtherTextIsNamed) {
  Alerts alerts;
  const size_t before = app_->Library().size();
  QApplication::clipboard()->setText(QLatin1Char('\'') + Clip("a.mp4") + QStringLiteral("'\n") +
                                     QUrl::fromLocalFile(Clip("c.mp4")).toString() + QLatin1Char('\n'));
  QTest::keyClick(&app_->window(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(PumpUntil([&] { return app_->Library().size() == before + 2 && app_->controller().loadFinished(); }))
      << "the pasted paths were not loaded";
  EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(QLatin1Char('|')).toStdString();
  app_->WaitForTheLoadingSheet();

  app_->Activate();
  QApplication::clipboard()->setText(QStringLiteral("holiday clip\n") + Clip("missing.mp4"));
  QTest::keyClick(&app_->window(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(alerts.messages, QStringList{"Nothing was added."});
  EXPECT_TRUE(alerts.texts.front().contains("holiday clip")) << alerts.texts.front().toStdString();
  EXPECT_TRUE(alerts.texts.front().contains(Clip("missing.mp4"))) << alerts.texts.front().toStdString();
  EXPECT_EQ(app_->Library().size(), before + 2);

  Alerts clear;
  clear.answers = {kZTAlertSecondButtonReturn};
  app_->controller().trashCurrentAllItems();
}

TEST_F(ShellTest, PreferencesNamePatternNamesTheNextTask) {
  Alerts alerts;
  app_->PasteFile(Clip("a.mp4"));

  // Frame rate off, the prefix on (it goes last, as ticked last), its text typed.
  WhenModal([&](QWidget* window) {
    auto* preferences = qobject_cast<ZTPreferencesWindowController*>(window);
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->currentParts(), QVector<int>({2, 3, 4, 8})) << "the stored default pattern";
    QTest::mouseClick(preferences->namePartCheck(4), Qt::LeftButton);
    // On its box: the short title leaves the middle of the check's frame empty.
    QCheckBox* hdr = preferences->namePartCheck(8);
    QTest::mouseClick(hdr, Qt::LeftButton, Qt::NoModifier, QPoint(6, hdr->height() / 2));
    QTest::mouseClick(preferences->namePartCheck(1), Qt::LeftButton);
    EXPECT_EQ(preferences->currentParts(), QVector<int>({2, 3, 1}));
    EXPECT_EQ(preferences->nameTagList->currentSelectedLists().size(), 5) << "with the two fixed tags";
    QTest::keyClicks(preferences->prefixField, QStringLiteral("pre"));
    QTest::mouseClick(preferences->doneButton, Qt::LeftButton);
  });
  app_->Activate();
  QTest::keySequence(&app_->window(), QKeySequence(QStringLiteral("Ctrl+,")));
  ASSERT_TRUE(WaitNoModal(10000));

  ZTVideoTaskManager* manager = app_->data().taskManager();
  ASSERT_TRUE(manager);
  app_->controller().resourceManagementCollectionSelectItemAtIndex(0);
  app_->controller().collectionViewDidSelectItems();
  QTest::mouseClick(app_->controller().addTaskButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 1; }, 10000)) << alerts.messages.join(",").toStdString();
  const QString name = manager->generateExportFileNameWithExportBlock(
      std::dynamic_pointer_cast<Block>(manager->taskAtIndex(0)->c_task_block()));
  EXPECT_TRUE(name.contains(QStringLiteral("×"))) << "the size stays: " << name.toStdString();
  EXPECT_TRUE(name.endsWith(QStringLiteral("_pre"))) << name.toStdString();
  EXPECT_FALSE(name.contains(QStringLiteral("FPS"))) << name.toStdString();
  auto store = app_->data().configure();
  EXPECT_EQ(store->GetInt("output_name_format_ve", 0), 7);
  EXPECT_EQ(store->GetString("output_name_format_value_ve", ""), "0231");

  // Back to the defaults for the other tests.
  store->SetInt("output_name_format_ve", 142);
  store->SetString("output_name_format_value_ve", "02348");
  store->SetString("output_name_prefix", "");
  Alerts clear;
  clear.answers = {kZTAlertSecondButtonReturn, kZTAlertSecondButtonReturn};
  manager->clearAllTasks();
  PumpUntil([&] { return manager->numberOfTasks() == 0; }, 5000);
  app_->controller().trashCurrentAllItems();
}

TEST(PreferencesNameParts, TagsFollowTheStoredPatternAndWriteItBack) {
  struct Case {
    int mask;
    const char* format;
    QVector<int> shown;
  } cases[] = {
      {14, "0234", {2, 3, 4}},
      {142, "02348", {2, 3, 4, 8}},
      {7, "0231", {2, 3, 1}},
      {0b1000001, "07", {7, 1}},  // a ticked part missing from the order goes last
      {2, "0223x9", {2}},         // repeats, letters and unknown codes are dropped
      {0, "0234", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(ZTPreferencesWindowController::PartsShown(c.mask, c.format), c.shown);
  }
  EXPECT_EQ(ZTPreferencesWindowController::MaskOf({2, 3, 4}), 14);
  EXPECT_EQ(ZTPreferencesWindowController::FormatOf({2, 3, 1}), "0231");
  EXPECT_EQ(ZTPreferencesWindowController::FormatOf({}), "0");
}

TEST_F(ShellTest, ProcessingMessagesReachTheRunLogAndAFailedTaskRow) {
  // From an engine thread, as the effects send them.
  std::thread sender([] { ProcessingLog::Instance().SendMessage("Super Resolution Failed: no session", 3); });
  sender.join();
  QFile log(QString::fromStdString(app_->data().currentLogFile()));
  ASSERT_TRUE(PumpUntil([&] {
    QCoreApplication::processEvents();
    return log.open(QIODevice::ReadOnly) && log.readAll().contains("Processing: Super Resolution Failed: no session");
  }, 5000)) << "not in the run log";

  struct Case {
    const char* code;
    const char* failure;
    const char* shown;
  } cases[] = {
      {"An error occurred during video inference", "Super Resolution Failed: x",
       "An error occurred during video inference: Super Resolution Failed: x"},
      {"An error occurred during video inference", "", "An error occurred during video inference"},
      {"", "Super Resolution Failed: x", "Super Resolution Failed: x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZTVideoTaskManager::ErrorTextWith(c.code, c.failure), c.shown);
  }
}

TEST_F(ShellTest, ExportSettingsTakeTheSavedConfigurationOverTheStoredKeys) {
  const std::string path = ZTApplicationDataFolder() + "/enConfig.json";
  auto store = app_->data().configure();
  // The saved configuration says MOV, the stored key MKV.
  std::shared_ptr<IEncoderConfig> saved = CreateEncoderConfig(path);
  ASSERT_TRUE(saved->SetFormat(MEDIA_FORMAT_MOV));
  saved->SaveToFile();
  store->SetInt("EncodeVideoFormat", MEDIA_FORMAT_MKV);
  EXPECT_EQ(app_->controller().workingEncoderConfig(false)->GetFormat(), MEDIA_FORMAT_MOV);
  // Without a saved configuration the keys make it.
  SerializationBase::Remove(path);
  EXPECT_EQ(app_->controller().workingEncoderConfig(false)->GetFormat(), MEDIA_FORMAT_MKV);
  store->Remove("EncodeVideoFormat");
}

TEST_F(ShellTest, EmptyTaskListSaysHowToStart) {
  ASSERT_EQ(app_->data().taskManager()->numberOfTasks(), 0);
  EXPECT_TRUE(app_->controller().taskEmptyPlaceholder->isVisible());
  EXPECT_EQ(app_->controller().taskEmptyPlaceholder->text(), "No active export tasks. Click 'Add Task' to start.");
}

TEST_F(ShellTest, HdrStrengthSliderMarksItsDefault) {
  ASSERT_TRUE(app_->controller().hdrOpt());
  ZTCellSlider* slider = app_->controller().hdrOpt()->strengthSlider();
  auto* cell = dynamic_cast<ZTCustomDefaultValueSliderCell*>(slider->cell());
  ASSERT_TRUE(cell);
  EXPECT_DOUBLE_EQ(cell->defaultValue / ZTHDROpt::kSliderStepsPerUnit, 0.75);
  {
    const QSignalBlocker quiet(slider);
    slider->setValue(0);
  }
  const QImage image = slider->grab().toImage();
  // Above the track, where only the mark reaches.
  const int y = static_cast<int>(slider->knobRect().top()) + 1;
  const double track = slider->barRect().width();
  const int mark = static_cast<int>(std::ceil(0.75 * track)) - 1;
  const int plain = static_cast<int>(std::ceil(0.25 * track)) - 1;
  EXPECT_NE(image.pixel(mark, y), image.pixel(plain, y)) << "no mark at the default";
  EXPECT_EQ(image.pixel(plain, y), image.pixel(plain + 10, y)) << "the empty track is plain";
}

// Moves the pointer over a point of the widget, as QTest::mouseMove does, and waits until the move
// has reached the widget there: the move comes back from the window system (on X, the warped
// pointer's motion arrives on some later turn of the event loop), so a look read right after
// QTest::mouseMove may still be the one from before it. A pointer already there moves no more: it
// is taken a pixel aside first.
::testing::AssertionResult MovePointer(QWidget* widget, const QPoint& at) {
  struct Arrival : QObject {
    QPoint at;
    bool seen = false;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(event)->position().toPoint() == at) seen = true;
      return false;
    }
  } arrival;
  widget->installEventFilter(&arrival);
  for (const QPoint& step : {at + QPoint(1, 0), at}) {
    if (step != at && QCursor::pos() != widget->mapToGlobal(at)) continue;
    arrival.at = step;
    arrival.seen = false;
    QTest::mouseMove(widget, step);
    if (!PumpUntil([&] { return arrival.seen; }, 10000)) {
      widget->removeEventFilter(&arrival);
      return ::testing::AssertionFailure() << "the pointer's move to (" << step.x() << ", " << step.y()
                                           << ") never reached the widget";
    }
  }
  widget->removeEventFilter(&arrival);
  return ::testing::AssertionSuccess();
}

TEST_F(ShellTest, TaskRowButtonsShowHoverAndPressedLooksAndTips) {
  Alerts alerts;
  app_->PasteFile(Clip("a.mp4"));
  ZTVideoTaskManager* manager = app_->data().taskManager();
  app_->controller().resourceManagementCollectionSelectItemAtIndex(0);
  app_->controller().collectionViewDidSelectItems();
  QTest::mouseClick(app_->controller().addTaskButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return manager->numberOfTasks() == 1; }, 10000));
  // Queued: the operation button reads "Stop", with three looks.
  app_->controller().notifyVideoTaskStatusDidChange(manager->taskAtIndex(0), kZTTaskQueued, QString());
  LTableView* table = app_->controller().taskProcessingTableView;
  auto* rows = app_->controller().taskRowDelegate();
  QWidget* viewport = table->viewport();
  const QModelIndex row = table->model()->index(0, 0);
  const QRect button = rows->buttonRect(row, ZTVideoTaskItemDelegate::OperationButton);
  ASSERT_FALSE(button.isEmpty());
  // Inside the button's rounded fill, clear of its centred title.
  const QPoint fill(button.left() + 4, button.center().y());
  auto colourAt = [&] {
    QCoreApplication::processEvents();
    return QColor(viewport->grab().toImage().pixel(fill));
  };
  auto near = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
  };
  const QColor normal = ZTNamedColor(QStringLiteral("TaskOperationCancelBGNor"));
  const QColor over = ZTNamedColor(QStringLiteral("TaskOperationCancelBGOn"));
  const QColor down = ZTNamedColor(QStringLiteral("TaskOperationCancelBGDown"));
  ASSERT_TRUE(normal.isValid() && over.isValid() && down.isValid());
  ASSERT_FALSE(near(normal, over));
  EXPECT_TRUE(near(colourAt(), normal)) << colourAt().name().toStdString();
  ASSERT_TRUE(MovePointer(viewport, button.center()));
  EXPECT_TRUE(near(colourAt(), over)) << colourAt().name().toStdString();
  QTest::mousePress(viewport, Qt::LeftButton, {}, button.center());
  EXPECT_TRUE(near(colourAt(), down)) << colourAt().name().toStdString();
  // Released off the button: no click, and the normal look again.
  const QPoint off(button.left() - 40, button.center().y());
  QTest::mouseMove(viewport, off);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, off);
  EXPECT_TRUE(near(colourAt(), normal)) << colourAt().name().toStdString();

  // The trash button (shown under the pointer) tells what it does.
  ASSERT_TRUE(MovePointer(viewport, button.center()));
  const QRect trash = rows->buttonRect(row, ZTVideoTaskItemDelegate::TrashButton);
  ASSERT_FALSE(trash.isEmpty());
  ASSERT_TRUE(MovePointer(viewport, trash.center()));
  QHelpEvent help(QEvent::ToolTip, trash.center(), viewport->mapToGlobal(trash.center()));
  QCoreApplication::sendEvent(viewport, &help);
  EXPECT_TRUE(PumpUntil([] { return QToolTip::isVisible() && QToolTip::text() == "Remove"; }, 3000))
      << QToolTip::text().toStdString();
  QToolTip::hideText();

  Alerts clear;
  clear.answers = {kZTAlertSecondButtonReturn, kZTAlertSecondButtonReturn};
  manager->clearAllTasks();
  PumpUntil([&] { return manager->numberOfTasks() == 0; }, 5000);
  app_->controller().trashCurrentAllItems();
}

TEST_F(ShellTest, SplitLinesAndTheDragKnobFollowThePointer) {
  MainViewController& controller = app_->controller();
  ZTSplitView* left = controller.leftSplitView;
  ASSERT_TRUE(left->splitlineColor() && left->splitlineHoverColor());
  EXPECT_TRUE(controller.mainSplitView->splitlineColor().has_value());
  ZTImageView* knob = controller.leftSplitDragKnobView;
  ASSERT_TRUE(knob && knob->isVisible());
  const QImage off = ZTNamedImage(QStringLiteral("VESplitDragKnob"));
  const QImage on = ZTNamedImage(QStringLiteral("VESplitDragKnobOn"));
  ASSERT_NE(off, on);
  // Centred over the task list, on the divider above it, in the window and after a move.
  auto expectPlaced = [&] {
    const QRect list(controller.taskManagementContainerView->mapTo(&controller, QPoint(0, 0)),
                     controller.taskManagementContainerView->size());
    EXPECT_NEAR(knob->geometry().center().x(), list.center().x(), 1);
    EXPECT_NEAR(knob->geometry().bottom() + 1, list.top() + 3.5, 1);
  };
  expectPlaced();
  EXPECT_EQ(knob->image(), off);
  const QRect divider = left->dividerRectAtIndex(0);
  left->moveDivider(0, divider.y() - 30);
  QCoreApplication::processEvents();
  expectPlaced();

  // The pointer on the divider lights the knob and the line's middle; leaving puts both back.
  QWidget* handle = left->handle(1);
  QEnterEvent enter(handle->rect().center(), handle->mapTo(left->window(), handle->rect().center()),
                    handle->mapToGlobal(handle->rect().center()));
  QCoreApplication::sendEvent(handle, &enter);
  EXPECT_EQ(knob->image(), on);
  EXPECT_TRUE(left->dividerFill(0).gradient);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(handle, &leave);
  EXPECT_EQ(knob->image(), off);
  EXPECT_FALSE(left->dividerFill(0).gradient);
}

TEST(ShutdownCountdown, PowersOffOffTheMainThreadAndReportsARefusal) {
  Alerts alerts;
  ZTShutdownWndCtler countdown;
  std::atomic<bool> called{false};
  std::atomic<bool> onMain{true};
  std::atomic<bool> release{false};
  const QThread* main = QThread::currentThread();
  countdown.setPowerOff([&] {
    onMain = QThread::currentThread() == main;
    called = true;
    // Held until the main loop has shown it keeps running (a few seconds at most).
    for (int i = 0; i < 1500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return QStringLiteral("not allowed");
  });
  countdown.setTickInterval(1);
  countdown.showAndStart();
  ASSERT_TRUE(PumpUntil([&] { return called.load(); }, 10000));
  EXPECT_FALSE(onMain.load());
  bool ticked = false;
  QTimer::singleShot(10, [&] { ticked = true; });
  EXPECT_TRUE(PumpUntil([&] { return ticked; }, 2000)) << "the main loop waits for the power-off call";
  release = true;
  ASSERT_TRUE(PumpUntil([&] { return !alerts.messages.isEmpty(); }, 5000));
  EXPECT_EQ(alerts.messages, QStringList({"The computer could not be shut down."}));
}

// ---- The library across starts: each start is a child process running one phase below ----

const char* const kPhaseHome = "ZENTIQ_SHELL_PHASE_HOME";
const char* const kPhaseClip = "ZENTIQ_SHELL_PHASE_CLIP";

class LibraryKeptPhase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet(kPhaseHome)) GTEST_SKIP() << "a phase of LibraryKept";
    // "Yes" with "Don't show this again" ticked, should the start ask.
    alerts_.answers = {kZTAlertFirstButtonReturn | kZTAlertSuppressedFlag};
    app_ = std::make_unique<AppStart>(qEnvironmentVariable(kPhaseHome).toStdString());
    ASSERT_TRUE(app_->WaitUntilUp());
  }
  // The clip back in the library, from whichever saved list the start took it.
  void ExpectTheClipBack() {
    ASSERT_TRUE(PumpUntil([&] { return app_->Library().size() == 1 && app_->controller().loadFinished(); }))
        << "the clip did not come back";
    EXPECT_EQ(app_->Library().front()->path(), qEnvironmentVariable(kPhaseClip));
    app_->WaitForTheLoadingSheet();
  }
  Alerts alerts_;  // before the start: its offer is recorded
  std::unique_ptr<AppStart> app_;
};

// A new user pastes a clip and quits.
TEST_F(LibraryKeptPhase, AddAClipAndQuit) {
  EXPECT_TRUE(alerts_.messages.isEmpty()) << "nothing to offer at a first start: " << alerts_.messages.join("|").toStdString();
  app_->Activate();
  app_->PasteFile(qEnvironmentVariable(kPhaseClip));
  app_->Quit();
}

// The next start offers the last work (the recovery backup holds the clip too); the user ticks
// "Don't show this again" and answers "Yes", then quits.
TEST_F(LibraryKeptPhase, AcceptTheOfferForGood) {
  ASSERT_EQ(alerts_.messages, QStringList({"Continue with your last work?"}));
  ExpectTheClipBack();
  app_->Quit();
}

// From then on the saved videos come back at start without a question.
TEST_F(LibraryKeptPhase, TheSavedVideosComeBackWithoutAsking) {
  EXPECT_TRUE(alerts_.messages.isEmpty());
  ExpectTheClipBack();
}

// Runs one phase test (suite.name) in a child process on home, with clip named to it.
void RunPhase(const TempFolder& home, const std::string& clip, const std::string& phase) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kPhaseHome, QString::fromStdString(home.Path()));
  env.insert(kPhaseClip, QString::fromStdString(clip));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + phase)});
  EXPECT_TRUE(child.waitForFinished(120000)) << phase;
  const std::string output = child.readAll().toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(LibraryKept, SurvivesQuitsAndNewStarts) {
  TempFolder home;
  const std::string clip = home / "kept.mp4";
  MakeClip(clip);
  RunPhase(home, clip, "LibraryKeptPhase.AddAClipAndQuit");
  RunPhase(home, clip, "LibraryKeptPhase.AcceptTheOfferForGood");
  RunPhase(home, clip, "LibraryKeptPhase.TheSavedVideosComeBackWithoutAsking");
}

// A start whose recovery backup lists the clip but no tasks: the restore brings the clip back,
// then fails. A file handed over by another start while the question is open waits, untouched,
// and is added after the clip all the same.
TEST(StartupQuestionPhase, AFileHandedOverDuringTheQuestionFollowsAFailedRestore) {
  if (!qEnvironmentVariableIsSet(kPhaseHome)) GTEST_SKIP() << "a phase of StartupQuestion";
  const std::string home = qEnvironmentVariable(kPhaseHome).toStdString();
  const QString kept = qEnvironmentVariable(kPhaseClip);
  const QString handed = QString::fromStdString(std::filesystem::path(home) / "handed.mp4");
  mainwindowtest::UsePrivateXdgFolders(home);
  const std::string snapshot = "{\"Resources\":{\"RootFolder\":{\"RootRes\":[{\"path\":\"" + kept.toStdString() +
                               "\",\"owner\":\"\"}]}}}";
  CrashSafeFile().Save(ZTApplicationDataFolder() + "/Recovery.bak", snapshot.data(), snapshot.size());

  std::unique_ptr<AppStart> app;
  QStringList asked;
  bool waitedUntouched = false;
  ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString& message, const QString&, const QStringList&) {
    asked << message;
    if (message == "Continue with your last work?") {
      app->delegate().openFilesFromAnotherStart({handed});
      waitedUntouched = app->Library().empty() && !app->data().c_data()->GetResourceManager()->IsLoading();
    }
    return kZTAlertFirstButtonReturn;
  });
  app = std::make_unique<AppStart>(home);
  EXPECT_TRUE(app->WaitUntilUp());
  EXPECT_TRUE(waitedUntouched) << "the handed file was loaded before the answer";
  // The backup without its task list is kept aside, and the user is told after the question.
  EXPECT_TRUE(PumpUntil([&] { return asked.size() >= 2; }, 10000));
  EXPECT_EQ(asked, QStringList({"Continue with your last work?", "Some of your saved work could not be read"}));
  ASSERT_TRUE(PumpUntil([&] { return app->Library().size() == 2 && app->controller().loadFinished(); }))
      << "the restored clip and the handed file are not both in the library: " << [&] {
           std::string shown;
           for (const auto& node : app->Library()) shown += node->path().toStdString() + " ";
           return shown;
         }();
  EXPECT_EQ(app->Library()[0]->path(), kept);
  EXPECT_EQ(app->Library()[1]->path(), handed);
  app->WaitForTheLoadingSheet();
  app.reset();
  ZTSetRunAlertHook(previous);
}

// A start over a saved backup asks, with the real question, "Continue with your last work?",
// whose "No" deletes the backup: Escape and the question window's close leave it asking, with
// the backup kept, and only a click answers it; "Yes" then brings the saved work back.
TEST(StartupQuestionPhase, EscapeAndTheQuestionsCloseLeaveTheSavedWorkToAClick) {
  if (!qEnvironmentVariableIsSet(kPhaseHome)) GTEST_SKIP() << "a phase of StartupQuestion";
  const std::string home = qEnvironmentVariable(kPhaseHome).toStdString();
  const QString kept = qEnvironmentVariable(kPhaseClip);
  mainwindowtest::UsePrivateXdgFolders(home);
  const std::string backup = ZTApplicationDataFolder() + "/Recovery.bak";
  // A whole snapshot (a task list too): one the restore refuses is kept aside, under another name.
  const std::string snapshot = "{\"Resources\":{\"RootFolder\":{\"RootRes\":[{\"path\":\"" + kept.toStdString() +
                               "\",\"owner\":\"\"}]}},\"Tasks\":[]}";
  CrashSafeFile().Save(backup, snapshot.data(), snapshot.size());
  ASSERT_TRUE(CrashSafeFile::Exists(backup));

  // No alert hook: the question is the real message box, in its own event loop.
  bool asked = false, askingAfterEscape = false, askingAfterClose = false, keptWhileAsking = false, clicked = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->text() != "Continue with your last work?") return;
    watch.stop();
    asked = true;
    QTest::keyClick(box, Qt::Key_Escape);
    askingAfterEscape = box->isVisible();
    // The window manager's close of the question's window.
    if (QWindow* window = box->windowHandle()) {
      QCloseEvent close;
      QCoreApplication::sendEvent(window, &close);
    }
    askingAfterClose = box->isVisible();
    keptWhileAsking = CrashSafeFile::Exists(backup);
    if (!box->isVisible()) return;
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == "Yes") {
        QTest::mouseClick(button, Qt::LeftButton);
        clicked = true;
      }
    }
  });
  watch.start();
  auto app = std::make_unique<AppStart>(home);
  EXPECT_TRUE(app->WaitUntilUp());
  ASSERT_TRUE(asked) << "the start did not ask";
  EXPECT_TRUE(askingAfterEscape) << "Escape answered the question";
  EXPECT_TRUE(askingAfterClose) << "closing the question's window answered it";
  EXPECT_TRUE(keptWhileAsking) << "the backup went before any answer";
  EXPECT_TRUE(clicked);
  ASSERT_TRUE(PumpUntil([&] { return app->Library().size() == 1 && app->controller().loadFinished(); }))
      << "the saved work did not come back";
  EXPECT_EQ(app->Library().front()->path(), kept);
  EXPECT_TRUE(CrashSafeFile::Exists(backup)) << "the saved work's backup is gone";
  app->WaitForTheLoadingSheet();
  app.reset();
}

TEST(StartupQuestion, EscapeAndTheQuestionsCloseLeaveTheSavedWorkToAClick) {
  TempFolder home;
  const std::string clip = home / "kept.mp4";
  MakeClip(clip);
  RunPhase(home, clip, "StartupQuestionPhase.EscapeAndTheQuestionsCloseLeaveTheSavedWorkToAClick");
}

TEST(StartupQuestion, FilesHandedOverWaitForTheRestoreEvenWhenItFails) {
  TempFolder home;
  const std::string clip = home / "kept.mp4";
  MakeClip(clip);
  MakeClip(home / "handed.mp4");
  RunPhase(home, clip, "StartupQuestionPhase.AFileHandedOverDuringTheQuestionFollowsAFailedRestore");
}

// A start that finds its settings damaged, then (after the start-up question) a recovery backup
// without its task list: both stores are named where the user can read them, not one notice
// opened exactly over the other.
TEST(StartupQuestionPhase, TwoUnreadableStoresAreBothNamedOnScreen) {
  if (!qEnvironmentVariableIsSet(kPhaseHome)) GTEST_SKIP() << "a phase of StartupQuestion";
  const std::string home = qEnvironmentVariable(kPhaseHome).toStdString();
  mainwindowtest::UsePrivateXdgFolders(home);
  std::filesystem::create_directories(ZTApplicationDataFolder());
  std::ofstream(ZTApplicationDataFolder() + "/config.json") << "{\"OutPath\": ";
  const std::string snapshot = "{\"Resources\":{\"RootFolder\":{\"RootRes\":[{\"path\":\"" +
                               qEnvironmentVariable(kPhaseClip).toStdString() + "\",\"owner\":\"\"}]}}}";
  CrashSafeFile().Save(ZTApplicationDataFolder() + "/Recovery.bak", snapshot.data(), snapshot.size());

  // The question is answered; the notices come as the user sees them.
  ZTRunAlertHook previous;
  QStringList asked;
  previous = ZTSetRunAlertHook([&](const QString& message, const QString&, const QStringList&) {
    asked << message;
    if (message == "Continue with your last work?") ZTSetRunAlertHook(previous);
    return kZTAlertFirstButtonReturn;
  });
  auto app = std::make_unique<AppStart>(home);
  ASSERT_TRUE(app->WaitUntilUp());
  auto notices = [] {
    QList<QMessageBox*> shown;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(top);
      if (box && box->isVisible() && box->text() == "Some of your saved work could not be read") shown << box;
    }
    return shown;
  };
  auto told = [&](const char* what) {
    for (QMessageBox* box : notices())
      if (box->informativeText().contains(QLatin1String(what) + QLatin1String(" could not be read"))) return true;
    return false;
  };
  ASSERT_TRUE(PumpUntil([&] { return told("Your settings") && told("Your videos and tasks from the last run"); }, 20000))
      << "asked: " << asked.join(" | ").toStdString();
  EXPECT_EQ(asked, QStringList({"Continue with your last work?"}));
  QCoreApplication::processEvents();
  const QList<QMessageBox*> shown = notices();
  ASSERT_EQ(shown.size(), 1) << "one notice opened over the other";
  // Every line of the longer text shows.
  for (QLabel* label : shown.front()->findChildren<QLabel*>()) {
    if (!label->text().contains("could not be read")) continue;
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    EXPECT_TRUE(shown.front()->rect().contains(QRect(label->mapTo(shown.front(), QPoint()), label->size())));
  }
  QTest::mouseClick(shown.front()->buttons().value(0), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return notices().isEmpty(); }, 5000));
  app.reset();
}

TEST(StartupQuestion, TwoUnreadableStoresAreBothNamedOnScreen) {
  TempFolder home;
  const std::string clip = home / "kept.mp4";
  MakeClip(clip);
  RunPhase(home, clip, "StartupQuestionPhase.TwoUnreadableStoresAreBothNamedOnScreen");
}

// ---- A clip's own settings across a restart ----

// One start on the phase's home, with the last work offered and "Yes" answered (not for good).
class ClipSettingsPhase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet(kPhaseHome)) GTEST_SKIP() << "a phase of ClipSettingsAcrossARestart";
    home_ = qEnvironmentVariable(kPhaseHome).toStdString();
    alerts_.answers = {kZTAlertFirstButtonReturn};
    app_ = std::make_unique<AppStart>(home_);
    ASSERT_TRUE(app_->WaitUntilUp());
  }
  void ClickTile(int position) {
    LCollectionView* library = app_->controller().resourceManagementCollectionView;
    const QRect tile = library->visualRect(library->model()->index(position, 0));
    QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
    QCoreApplication::processEvents();
  }
  ZTVideoTaskPtr ClickAddTask() {
    ZTVideoTaskManager* manager = app_->data().taskManager();
    const std::vector<ZTVideoTaskPtr> before = manager->taskArray();
    QTest::mouseClick(app_->controller().addTaskButton, Qt::LeftButton);
    if (!PumpUntil([&] { return manager->taskArray().size() == before.size() + 1; }, 5000)) return nullptr;
    ZTVideoTaskPtr added;
    for (const auto& task : manager->taskArray())
      if (std::find(before.begin(), before.end(), task) == before.end()) added = task;
    // Once the preview shows it, as the user sees it.
    EXPECT_TRUE(PumpUntil([&] { return app_->controller().playerWrapper()->currentTask() == added; }, 5000));
    return added;
  }
  // What the panels show of the selected clip.
  std::string Shown() {
    MainViewController& window = app_->controller();
    return "SR " + std::to_string(window.superResolutionOpt()->optionEnableCheck()->state()) + " " +
           window.superResolutionOpt()->paramStylePopup()->currentText().toStdString() + " scale " +
           window.superResolutionOpt()->paramScalePopup()->currentText().toStdString() + ", FI " +
           std::to_string(window.frameInsertOpt()->optionEnableCheck()->state()) + " " +
           window.frameInsertOpt()->interpolationFPSPopup()->currentText().toStdString() + ", HDR " +
           std::to_string(window.hdrOpt()->optionEnableCheck()->state()) + " " +
           window.hdrOpt()->strengthField()->stepperValueField()->text().toStdString() + ", colour " +
           std::to_string(window.colorEditOpt()->optionEnableCheck()->state()) + " " +
           window.colorEditOpt()->field(ZEBlockWrapper::kSaturation)->stepperValueField()->text().toStdString();
  }
  // The settings a task was made with.
  static std::string TaskSettings(const ZTVideoTaskPtr& task) {
    if (!task || !task->c_task()) return "no task";
    const TaskAttribute attribute = task->c_task()->GetAttribute();
    ZEBlockWrapper block(std::make_shared<Block>(attribute.resource, attribute.blockAttribute->Clone(nullptr)));
    char text[200];
    std::snprintf(text, sizeof text, "SR %d %d x%d, FI %d %.0f, HDR %d %.2f, colour %d %.0f", block.enhancerEnabled(),
                  block.currentSuperResolutionStyle(), block.currentSuperResolutionScale(), block.currentInterpolationEnabled(),
                  block.currentInterpolationTargetFPS(), block.HDRModelEnabled(), block.hdrStrengthValue(),
                  block.colorEditEnabled(), block.colorValue(ZEBlockWrapper::kSaturation));
    return text;
  }
  // Each clip, clicked: what the panels show, then what Add Task makes of it.
  std::string Seen() {
    std::string seen;
    for (int clip = 0; clip < 2; ++clip) {
      ClickTile(clip);
      seen += Shown() + " | ";
      seen += TaskSettings(ClickAddTask()) + "\n";
    }
    return seen;
  }
  std::string SeenFile() const { return home_ + "/seen-before.txt"; }

  std::string home_;
  Alerts alerts_;
  std::unique_ptr<AppStart> app_;
};

// A new user adds two clips and gives each settings of its own, makes a task of each, and quits.
TEST_F(ClipSettingsPhase, SetEachClipAndQuit) {
  app_->Activate();
  app_->PasteFile(qEnvironmentVariable(kPhaseClip));
  app_->Activate();
  app_->PasteFile(qEnvironmentVariable(kPhaseClip).replace("first", "second"));
  MainViewController& window = app_->controller();
  // The first: super-resolution off, HDR at 0.30 and a colour change.
  ClickTile(0);
  optionstest::Click(window.superResolutionOpt()->optionEnableCheck());
  optionstest::Click(window.hdrOpt()->optionEnableCheck());
  optionstest::TypeValue(window.hdrOpt()->strengthField(), "0.3");
  optionstest::Click(window.colorEditOpt()->optionEnableCheck());
  optionstest::TypeValue(window.colorEditOpt()->field(ZEBlockWrapper::kSaturation), "-40");
  // The second: another model, x4 and interpolation to 60 FPS.
  ClickTile(1);
  ZTOptionPopup* models = window.superResolutionOpt()->paramStylePopup();
  ASSERT_GE(models->count(), 2);
  ASSERT_TRUE(optionstest::ChooseRow(models, models->currentIndex() == 0 ? 1 : 0));
  ASSERT_TRUE(optionstest::ChooseItem(window.superResolutionOpt()->paramScalePopup(), 4));
  optionstest::Click(window.frameInsertOpt()->optionEnableCheck());
  ASSERT_TRUE(optionstest::ChooseItem(window.frameInsertOpt()->interpolationFPSPopup(), 60));
  const std::string seen = Seen();
  ASSERT_NE(seen.find("SR 0"), std::string::npos) << seen;
  ASSERT_NE(seen.find("FI 1 60"), std::string::npos) << seen;
  std::ofstream(SeenFile()) << seen;
  app_->Quit();
}

// "Yes" to the last work: each clip shows its own settings and makes the same task as before.
TEST_F(ClipSettingsPhase, YesBringsEachClipsSettingsBack) {
  ASSERT_EQ(alerts_.messages, QStringList({"Continue with your last work?"}));
  ASSERT_TRUE(PumpUntil([&] { return app_->Library().size() == 2 && app_->controller().loadFinished(); }));
  app_->WaitForTheLoadingSheet();
  ASSERT_TRUE(PumpUntil([&] { return app_->data().taskManager()->numberOfTasks() == 2; })) << "the tasks came back";
  // Then the window previews the last task put back, and selects its clip, on a turn of its own: a
  // click on a tile before that turn would be undone by it.
  ASSERT_TRUE(PumpUntil([&] { return app_->controller().playerWrapper()->currentTask() != nullptr; }))
      << "the window shows the restored work";
  std::ifstream file(SeenFile());
  const std::string before((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(before.empty());
  app_->Activate();
  // The restored tasks are made of the same settings: each new one is offered as a duplicate.
  alerts_.answers = {kZTAlertSecondButtonReturn, kZTAlertSecondButtonReturn};
  EXPECT_EQ(Seen(), before);
  EXPECT_EQ(alerts_.messages.join(" | ").toStdString(),
            "Continue with your last work? | Task Already Exists | Task Already Exists");
  app_->Quit();
}

TEST(ClipSettingsAcrossARestart, EachClipKeepsItsOwnSettings) {
  TempFolder home;
  const std::string first = home / "first.mp4";
  MakeClip(first);
  MakeClip(home / "second.mp4");
  RunPhase(home, first, "ClipSettingsPhase.SetEachClipAndQuit");
  RunPhase(home, first, "ClipSettingsPhase.YesBringsEachClipsSettingsBack");
}

// A snapshot of an older version (no clip settings) and one whose clip settings are damaged: the
// work comes back, and those clips show the settings a clip newly added shows.
TEST_F(ClipSettingsPhase, WithoutUsableSettingsTheClipsComeBackAsNew) {
  ASSERT_EQ(alerts_.messages, QStringList({"Continue with your last work?"}));
  ASSERT_TRUE(PumpUntil([&] { return app_->Library().size() == 2 && app_->controller().loadFinished(); }));
  app_->WaitForTheLoadingSheet();
  app_->Activate();
  app_->PasteFile(QString::fromStdString(home_ + "/fresh.mp4"));
  ClickTile(2);
  const std::string fresh = Shown();
  for (int clip = 0; clip < 2; ++clip) {
    ClickTile(clip);
    EXPECT_EQ(Shown(), fresh) << "clip " << clip;
  }
  app_->Quit();
}

void WriteSnapshot(const TempFolder& home, const std::string& tail) {
  mainwindowtest::UsePrivateXdgFolders(home.Path());
  std::filesystem::create_directories(ZTApplicationDataFolder());
  const std::string snapshot = "{\"Resources\":{\"RootFolder\":{\"RootRes\":[{\"path\":\"" + (home / "first.mp4") +
                               "\",\"owner\":\"\"},{\"path\":\"" + (home / "second.mp4") +
                               "\",\"owner\":\"\"}]}},\"Tasks\":[]" + tail + "}";
  CrashSafeFile().Save(ZTApplicationDataFolder() + "/Recovery.bak", snapshot.data(), snapshot.size());
}

TEST(ClipSettingsAcrossARestart, AnOlderOrDamagedSnapshotStillBringsTheClipsBack) {
  for (const std::string tail :
       {std::string(), std::string(",\"ClipSettings\":\"none\""),
        std::string(",\"ClipSettings\":[7,{\"path\":3},{\"path\":\"x\",\"BlockAttr\":[]},{\"path\":\"PATH\",\"BlockAttr\":"
        "{\"blockDuration\":\"long\",\"mediaAttrVec\":{\"VideoAttribute\":{}}}}]")}) {
    SCOPED_TRACE(tail);
    TempFolder home;
    MakeClip(home / "first.mp4");
    MakeClip(home / "second.mp4");
    MakeClip(home / "fresh.mp4");
    std::string filled = tail;
    if (const size_t at = filled.find("PATH"); at != std::string::npos) filled.replace(at, 4, home / "second.mp4");
    WriteSnapshot(home, filled);
    RunPhase(home, home / "first.mp4", "ClipSettingsPhase.WithoutUsableSettingsTheClipsComeBackAsNew");
  }
}


// ---- The task list across a quit: the run goes on after "Yes" ----

class ResumeAfterQuitPhase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet(kPhaseHome)) GTEST_SKIP() << "a phase of ResumeAfterAQuit";
    home_ = qEnvironmentVariable(kPhaseHome).toStdString();
    alerts_.answers = {kZTAlertFirstButtonReturn};
    app_ = std::make_unique<AppStart>(home_);
    ASSERT_TRUE(app_->WaitUntilUp());
    std::filesystem::create_directories(home_ + "/out");
    app_->data().configure()->SetString("OutPath", home_ + "/out");
  }
  ZTVideoTaskManager& Tasks() { return *app_->data().taskManager(); }
  // The task of the clip named so.
  ZTVideoTaskPtr TaskOf(const std::string& clip) {
    for (const auto& task : Tasks().taskArray())
      if (task->c_task() && task->c_task()->GetAttribute().resource &&
          std::filesystem::path(task->c_task()->GetAttribute().resource->GetFullPath()).filename() == clip)
        return task;
    return nullptr;
  }
  QWidget* Viewport() { return app_->controller().taskProcessingTableView->viewport(); }
  QModelIndex Row(const ZTVideoTaskPtr& task) {
    return app_->controller().taskListModel()->index(static_cast<int>(Tasks().taskIndex(task)), 0);
  }
  QString StatusOf(const ZTVideoTaskPtr& task) {
    return app_->controller().taskRowDelegate()->rowView(Row(task))->taskProcessingInfoLabel->text();
  }
  // A clip pasted, its tile clicked, super resolution off and the colour panel on (no model needed
  // to run it), then Add Task.
  void AddPlainTask(const std::string& clip) {
    app_->Activate();
    app_->PasteFile(QString::fromStdString(home_ + "/" + clip));
    MainViewController& window = app_->controller();
    LCollectionView* library = window.resourceManagementCollectionView;
    const QRect tile = library->visualRect(library->model()->index(library->model()->rowCount() - 1, 0));
    QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
    QCoreApplication::processEvents();
    if (window.playerWrapper()->isEnhancerExportEnabled())
      optionstest::Click(window.superResolutionOpt()->optionEnableCheck());
    optionstest::Click(window.colorEditOpt()->optionEnableCheck());
    const size_t before = Tasks().taskArray().size();
    QTest::mouseClick(window.addTaskButton, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Tasks().taskArray().size() == before + 1; }, 5000)) << clip;
  }
  void ClickOperationButton(const ZTVideoTaskPtr& task) {
    const QRect button =
        app_->controller().taskRowDelegate()->buttonRect(Row(task), ZTVideoTaskItemDelegate::OperationButton);
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseMove(Viewport(), button.center());
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
    QCoreApplication::processEvents();
  }

  std::string home_;
  Alerts alerts_;
  std::unique_ptr<AppStart> app_;
};

// Three tasks and "Start all"; the first to run is stopped with its row's button, and the app
// quits while the next runs (its "Exit" answered).
TEST_F(ResumeAfterQuitPhase, StartAllStopOneAndQuit) {
  // Each new task goes on top: the one added last runs first.
  AddPlainTask("waiting.mp4");
  AddPlainTask("running.mp4");
  AddPlainTask("stopped.mp4");
  app_->Activate();
  QTest::mouseClick(app_->controller().taskHeaderView->startAllButton(), Qt::LeftButton);
  ZTVideoTaskPtr stopped = TaskOf("stopped.mp4");
  ZTVideoTaskPtr running = TaskOf("running.mp4");
  ASSERT_TRUE(stopped && running);
  ASSERT_TRUE(PumpUntil([&] { return stopped->status() == kZTTaskProcessing; }, 60000)) << stopped->status();
  ClickOperationButton(stopped);
  ASSERT_TRUE(PumpUntil([&] { return stopped->status() == kZTTaskStopped; }, 30000)) << stopped->status();
  ASSERT_TRUE(PumpUntil([&] { return running->status() == kZTTaskProcessing; }, 60000)) << running->status();
  ASSERT_EQ(TaskOf("waiting.mp4")->status(), kZTTaskQueued);
  app_->Quit();
}

// "Yes": the task the quit interrupted offers Resume, the one that was waiting waits again and the
// one the user stopped reads "Stopped"; Resume runs the first and the waiting one after it.
TEST_F(ResumeAfterQuitPhase, YesThenResumeGoesOnWithWhatWasWaiting) {
  ASSERT_TRUE(alerts_.messages.contains("Continue with your last work?")) << alerts_.messages.join(" | ").toStdString();
  ASSERT_TRUE(PumpUntil([&] { return Tasks().numberOfTasks() == 3; }, 30000)) << "the tasks came back";
  app_->WaitForTheLoadingSheet();
  ZTVideoTaskPtr running = TaskOf("running.mp4");
  ZTVideoTaskPtr waiting = TaskOf("waiting.mp4");
  ZTVideoTaskPtr stopped = TaskOf("stopped.mp4");
  ASSERT_TRUE(running && waiting && stopped);
  QCoreApplication::processEvents();
  EXPECT_EQ(running->status(), kZTTaskStopped);
  EXPECT_TRUE(StatusOf(running).startsWith("Status: This task was interrupted last time")) << StatusOf(running).toStdString();
  EXPECT_EQ(waiting->status(), kZTTaskUnstart) << StatusOf(waiting).toStdString();
  EXPECT_EQ(stopped->status(), kZTTaskStopped);
  EXPECT_TRUE(StatusOf(stopped).startsWith("Status: Stopped")) << StatusOf(stopped).toStdString();

  app_->Activate();
  ClickOperationButton(running);
  ASSERT_TRUE(PumpUntil([&] { return running->status() == kZTTaskFinished; }, 90000)) << running->status();
  EXPECT_TRUE(PumpUntil([&] { return waiting->status() == kZTTaskFinished; }, 60000))
      << "the task that was waiting at the quit: " << StatusOf(waiting).toStdString();
  EXPECT_EQ(stopped->status(), kZTTaskStopped) << "the user's stop holds";
  app_->Quit();
}

TEST(ResumeAfterAQuit, WhatWasWaitingGoesOnAndTheUsersStopHolds) {
  TempFolder home;
  // Long enough to be stopped, and to be still running at the quit.
  MakeClip(home / "running.mp4", "320x180", 25, 10);
  MakeClip(home / "stopped.mp4", "320x180", 25, 10);
  MakeClip(home / "waiting.mp4");
  RunPhase(home, home / "running.mp4", "ResumeAfterQuitPhase.StartAllStopOneAndQuit");
  RunPhase(home, home / "running.mp4", "ResumeAfterQuitPhase.YesThenResumeGoesOnWithWhatWasWaiting");
}


// ---- A failed task across a quit: it comes back failed, with its reason ----

class FailedTaskPhase : public ResumeAfterQuitPhase {
 protected:
  QString TipOf(const ZTVideoTaskPtr& task) {
    return app_->controller().taskRowDelegate()->rowView(Row(task))->taskProcessingInfoLabel->toolTip();
  }
  QString OperationOf(const ZTVideoTaskPtr& task) {
    return app_->controller().taskRowDelegate()->rowView(Row(task))->taskOperationButton->text();
  }
  std::string ShownFile() const { return home_ + "/shown.txt"; }
  // The restored list's one task, once the question was answered and the loading sheet went.
  ZTVideoTaskPtr RestoredTask() {
    EXPECT_TRUE(alerts_.messages.contains("Continue with your last work?")) << alerts_.messages.join(" | ").toStdString();
    EXPECT_TRUE(PumpUntil([&] { return Tasks().numberOfTasks() == 1; }, 30000)) << "the task came back";
    app_->WaitForTheLoadingSheet();
    QCoreApplication::processEvents();
    return TaskOf("failing.mp4");
  }
};

// The clip is overwritten with random bytes of its size after it was loaded, so that Export
// Current fails; then the clip is put back and the app quits. What the row showed is kept.
TEST_F(FailedTaskPhase, ExportADamagedClipThenPutItBackAndQuit) {
  const std::string clip = home_ + "/failing.mp4";
  app_->Activate();
  app_->PasteFile(QString::fromStdString(clip));
  MainViewController& window = app_->controller();
  LCollectionView* library = window.resourceManagementCollectionView;
  ASSERT_TRUE(PumpUntil([&] { return library->model()->rowCount() == 1; }, 10000));
  QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier,
                    library->visualRect(library->model()->index(0, 0)).center());
  QCoreApplication::processEvents();
  if (window.playerWrapper()->isEnhancerExportEnabled()) optionstest::Click(window.superResolutionOpt()->optionEnableCheck());
  optionstest::Click(window.colorEditOpt()->optionEnableCheck());
  std::filesystem::copy_file(clip, home_ + "/failing.keep");
  {
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string bytes(std::filesystem::file_size(clip), '\0');
    random.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(clip, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  QTest::mouseClick(window.singleExportButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return Tasks().numberOfTasks() == 1; }, 5000));
  ZTVideoTaskPtr task = TaskOf("failing.mp4");
  ASSERT_TRUE(task);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFailed; }, 60000)) << StatusOf(task).toStdString();
  // The reason comes in its own report after the failure: the row is read once it holds it.
  ASSERT_TRUE(PumpUntil([&] { return TipOf(task).contains('\n'); }, 10000)) << TipOf(task).toStdString();
  QCoreApplication::processEvents();
  std::filesystem::rename(home_ + "/failing.keep", clip);
  QCoreApplication::processEvents();
  const QString tip = TipOf(task);
  ASSERT_TRUE(tip.startsWith("Status: Errors occured\n")) << tip.toStdString();
  std::ofstream(ShownFile()) << (OperationOf(task) + QLatin1Char('\n') + tip).toStdString();
  app_->Quit();
}

// "Yes": the row shows the failure as it was shown before the quit, reason and button alike.
TEST_F(FailedTaskPhase, YesShowsTheFailureWithItsReason) {
  ZTVideoTaskPtr task = RestoredTask();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->status(), kZTTaskFailed) << StatusOf(task).toStdString();
  std::ifstream shown(ShownFile());
  const std::string before((std::istreambuf_iterator<char>(shown)), std::istreambuf_iterator<char>());
  EXPECT_EQ((OperationOf(task) + QLatin1Char('\n') + TipOf(task)).toStdString(), before);
  EXPECT_FALSE(StatusOf(task).contains("interrupted")) << StatusOf(task).toStdString();
  app_->Quit();
}

// A list saved by an earlier version: no reason kept, and the failed task named as the one
// running. It still comes back failed, not interrupted.
TEST_F(FailedTaskPhase, AnOlderListStillShowsTheFailure) {
  ZTVideoTaskPtr task = RestoredTask();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->status(), kZTTaskFailed) << StatusOf(task).toStdString();
  EXPECT_EQ(TipOf(task).toStdString(), "Status: Errors occured");
  EXPECT_FALSE(StatusOf(task).contains("interrupted")) << StatusOf(task).toStdString();
  app_->Quit();
}

// The saved list as an earlier version wrote it: no "ErrorText", and "RunningTask" naming the task.
void SaveAsAnOlderVersion(const TempFolder& home) {
  mainwindowtest::UsePrivateXdgFolders(home.Path());
  const std::string path = ZTApplicationDataFolder() + "/Recovery.bak";
  size_t length = 0;
  std::unique_ptr<uint8_t[]> data = CrashSafeFile().Load(path, &length);
  ASSERT_TRUE(data) << path;
  rapidjson::Document doc;
  doc.Parse(reinterpret_cast<const char*>(data.get()), length);
  ASSERT_TRUE(doc.IsObject() && doc.HasMember("Tasks") && doc["Tasks"].IsArray() && doc["Tasks"].Size() == 1u);
  rapidjson::Value& task = doc["Tasks"][0];
  ASSERT_TRUE(task.HasMember("ErrorText")) << "the reason was saved";
  task.RemoveMember("ErrorText");
  doc["RunningTask"].SetString(task["uuid"].GetString(), doc.GetAllocator());
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  doc.Accept(writer);
  CrashSafeFile().Save(path, text.GetString(), text.GetSize());
}

TEST(FailedTaskAcrossAQuit, ComesBackFailedWithItsReason) {
  TempFolder home;
  MakeClip(home / "failing.mp4", "160x90", 12, 2);
  RunPhase(home, home / "failing.mp4", "FailedTaskPhase.ExportADamagedClipThenPutItBackAndQuit");
  RunPhase(home, home / "failing.mp4", "FailedTaskPhase.YesShowsTheFailureWithItsReason");
  SaveAsAnOlderVersion(home);
  RunPhase(home, home / "failing.mp4", "FailedTaskPhase.AnOlderListStillShowsTheFailure");
}

}  // namespace
