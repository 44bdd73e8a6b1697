// The main window driven as a user drives it, with input events on its widgets: which file the
// panels and "Add Task" work on, paste wherever the focus is, the open dialog, names that are not
// UTF-8, the settings kept.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "MainWindow/MainViewController.h"
#include "custom-ui/ZTPathField.h"
#include "Base/CJsonConfigurations.h"
#include "Utilities/ZTFileNames.h"
#include "Utilities/ZTImageUtilities.h"
#include "Utilities/ZTUtilities.h"
#include "app/mainwindow/MainWindowTestSupport.h"
#include "app/wrappers/WrapperTestSupport.h"
#include "custom-ui/ZTProgressBar.h"
#include "fs/ApplicationFolders.h"
#include "options/ZTMediaInfoOpt.h"
#include "options/ZTVideoEditOpt.h"
#include "custom-ui/MouseOverButton.h"
#include "EnhanceTask/EnhanceTask.h"
#include "EnhanceTask/TaskAttribute.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "support/TempFolder.h"

namespace {

using mainwindowtest::Alerts;
using mainwindowtest::MakeActive;
using mainwindowtest::PumpUntil;

using mainwindowtest::WhenModal;

class MainWindowEventsTest : public mainwindowtest::MainWindowSuite {
 protected:
  static void SetUpTestSuite() {
    media_ = new TempFolder();
    for (const char* name : {"first.mp4", "second.mp4", "third.mp4"})
      mainwindowtest::MakeClip(*media_ / name, "96x54", 12, 1, false);
    MainWindowSuite::SetUpTestSuite();
  }
  static void TearDownTestSuite() { delete media_; }

  void SetUp() override {
    OpenWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller_.get()));
  }

  QString Clip(const char* name) const { return QString::fromStdString(*media_ / name); }
  void Load(const QStringList& paths) {
    MainWindowSuite::Load(paths);
    if (auto* sheet = controller_->mediaLoadingController()) sheet->hide();
  }
  QString Shown() const {
    auto shown = controller_->playerWrapper()->currentResource();
    return shown ? shown->path() : QString();
  }
  QPoint TileCentre(int row) const {
    LCollectionView* library = controller_->resourceManagementCollectionView;
    return library->visualRect(controller_->resourceModel()->index(row, 0)).center();
  }

  static TempFolder* media_;
};

TempFolder* MainWindowEventsTest::media_ = nullptr;

}  // namespace

TEST_F(MainWindowEventsTest, ARightClickedTileBecomesTheShownFileAndAddTaskKeepsEachFilesCropAndTrim) {
  Load({Clip("first.mp4"), Clip("second.mp4")});
  LCollectionView* library = controller_->resourceManagementCollectionView;
  QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, TileCentre(0));
  ASSERT_EQ(Shown(), Clip("first.mp4"));
  const QSizeF uncropped = controller_->playerWrapper()->currentOutputSize();

  // The first file gets a square crop and a trim.
  controller_->playerWrapper()->setCurrentCropRatio(5);
  controller_->playerWrapper()->setCropEnabled(true);
  ASSERT_NE(controller_->playerWrapper()->currentOutputSize(), uncropped);
  controller_->trimProgressBar->setTrimStartTime(250);

  // A right click on the second tile: the menu opens for it and the whole window follows it.
  // As the platform does: the press, then the menu request.
  QTest::mousePress(library->viewport(), Qt::RightButton, Qt::NoModifier, TileCentre(1));
  QContextMenuEvent request(QContextMenuEvent::Mouse, TileCentre(1), library->viewport()->mapToGlobal(TileCentre(1)));
  QApplication::sendEvent(library->viewport(), &request);
  QTest::mouseRelease(library->viewport(), Qt::RightButton, Qt::NoModifier, TileCentre(1));
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
  EXPECT_EQ(controller_->resourceManagementCollectionCurrentSelectedIndex(), 1);
  EXPECT_EQ(Shown(), Clip("second.mp4")) << "the highlighted tile is the shown file";
  EXPECT_EQ(controller_->trimProgressBar->trimStartTime(), 0) << "the trim bar shows the second file's range";

  QTest::mouseClick(controller_->addTaskButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 1; }));
  ZTVideoTaskPtr task = controller_->taskListModel()->taskAt(0);
  EXPECT_EQ(task->resource()->path(), Clip("second.mp4"));
  EXPECT_EQ(task->timeRange().location, 0u) << "not the first file's trim";
  EXPECT_EQ(task->destOutputResolution(), ZTResolutionText(uncropped.width(), uncropped.height()))
      << "not the first file's crop";

  // The first file keeps its own settings.
  QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, TileCentre(0));
  ASSERT_EQ(Shown(), Clip("first.mp4"));
  EXPECT_NE(controller_->playerWrapper()->currentOutputSize(), uncropped);

  // Moving the highlight with the keyboard moves the shown file with it.
  library->setFocus();
  QTest::keyClick(library, Qt::Key_Right);
  EXPECT_EQ(controller_->resourceManagementCollectionCurrentSelectedIndex(), 1);
  EXPECT_EQ(Shown(), Clip("second.mp4"));
}

// A task brings its own file into the preview: the last one of a batch as it is listed, or one
// whose row is clicked. The media information shows that file too, not the one shown before.
TEST_F(MainWindowEventsTest, ATaskShowingItsFileShowsItInTheInformationToo) {
  Load({Clip("first.mp4"), Clip("second.mp4")});
  LCollectionView* library = controller_->resourceManagementCollectionView;
  QLabel* infoName = controller_->videoInfoOpt()->videoInfo2Label();
  auto shownName = [&] { return QFileInfo(Shown()).fileName(); };
  QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, TileCentre(1));
  ASSERT_EQ(infoName->text(), "second.mp4");

  // The engine lists a batch last file first: the first file's task ends it and is shown.
  QTest::mouseClick(controller_->batchExportButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return controller_->taskListModel()->rowCount() == 2 && shownName() == "first.mp4"; }))
      << shownName().toStdString();
  EXPECT_EQ(infoName->text(), "first.mp4") << "the last task of a batch";

  auto* tasks = controller_->taskProcessingTableView;
  const int other = controller_->taskListModel()->taskAt(0)->resource()->path() == Shown() ? 1 : 0;
  const QRect row = tasks->visualRect(controller_->taskListModel()->index(other, 0));
  QTest::mouseClick(tasks->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.center().x(), row.top() + 5));
  EXPECT_EQ(Shown(), Clip("second.mp4"));
  EXPECT_EQ(controller_->resourceManagementCollectionCurrentSelectedIndex(), 1);
  EXPECT_EQ(infoName->text(), "second.mp4") << "a clicked row";
}

TEST_F(MainWindowEventsTest, PasteAddsFilesWithTheFocusInTheLibraryOrInThePreview) {
  auto paths = [&] {
    QStringList out;
    for (const auto& node : controller_->currentDisplayFolder()->contents()) out << node->path();
    return out;
  };
  auto pasteAfterAClickIn = [&](QWidget* target, const char* clip) {
    auto* mime = new QMimeData();
    mime->setUrls({QUrl::fromLocalFile(Clip(clip))});
    QApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(MakeActive(controller_.get()));
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(target->width() - 5, target->height() - 5));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && paths().contains(Clip(clip)); }, 10000))
        << "focus in " << focus->metaObject()->className();
  };
  Load({Clip("first.mp4")});  // the step guide over an empty library would take the click
  pasteAfterAClickIn(controller_->resourceManagementCollectionView->viewport(), "second.mp4");
  if (auto* sheet = controller_->mediaLoadingController()) sheet->hide();
  // The preview's picture is a child view of the preview container; a click there takes the focus.
  QWidget* picture = controller_->previewContainerView->childAt(controller_->previewContainerView->rect().center());
  pasteAfterAClickIn(picture ? picture : controller_->previewContainerView, "third.mp4");
  EXPECT_EQ(paths(), QStringList({Clip("first.mp4"), Clip("second.mp4"), Clip("third.mp4")}));
}

TEST_F(MainWindowEventsTest, TheOpenDialogTakesAFolder) {
  const std::string folder = *media_ / "clips";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(*media_ / "first.mp4", folder + "/inside.mp4",
                             std::filesystem::copy_options::overwrite_existing);
  bool clicked = false;
  WhenModal([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    ASSERT_TRUE(dialog);
    dialog->setDirectory(QString::fromStdString(media_->Path()));
    // Typed, as selectFile leaves the field alone while it has the focus.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral("clips"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    ASSERT_TRUE(open);
    // The dialog lists the folder on its own thread, slowly on a loaded machine.
    ASSERT_TRUE(PumpUntil([&] { return open->isEnabled(); }, 30000)) << "the folder was never listed";
    QTest::mouseClick(open, Qt::LeftButton);
    clicked = true;
    // Had the dialog walked into the folder instead, it would still be open.
    if (QApplication::activeModalWidget() == dialog) dialog->reject();
  });
  QTest::mouseClick(controller_->resourceManageButton, Qt::LeftButton);
  ASSERT_TRUE(clicked);
  ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && !controller_->currentDisplayFolder()->contents().empty(); }, 10000));
  const auto& contents = controller_->currentDisplayFolder()->contents();
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_TRUE(contents.front()->isFolder());
  EXPECT_EQ(contents.front()->path(), QString::fromStdString(folder));
}

// A name that is not UTF-8 (Latin-1 bytes), of a file or of a folder, typed into the open dialog
// as the window shows it (U+FFFD for each such byte): Return adds the very file or folder under
// its own bytes, never "not found"; its tile shows the U+FFFD form. A file manager's URL of such a
// file, pasted, adds it too.
TEST_F(MainWindowEventsTest, NamesThatAreNotUtf8OpenThroughTheDialogAndAPaste) {
  const std::string folder = *media_ / "dossier \xe8";
  std::filesystem::create_directories(folder);
  for (const std::string& copy : {*media_ / "\xe9t\xe9 latin1.mp4", folder + "/\xfc inside.mp4", *media_ / "\xf1 pasted.mp4"})
    std::filesystem::copy_file(*media_ / "first.mp4", copy, std::filesystem::copy_options::overwrite_existing);
  auto nodeOf = [&](const std::string& path) -> std::shared_ptr<ZTResourceNode> {
    for (const auto& node : controller_->currentDisplayFolder()->contents())
      if (ZTPathStdString(node->path()) == path) return node;
    return nullptr;
  };
  struct Case {
    const char* what;
    std::string name;
    bool isFolder;
  };
  const Case cases[] = {{"a file", "\xe9t\xe9 latin1.mp4", false}, {"a folder", "dossier \xe8", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(c.name));
    QString warned;
    WhenModal([&](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      ASSERT_TRUE(dialog);
      dialog->setDirectory(QString::fromStdString(media_->Path()));
      // Qt's dialog lists no name that is not UTF-8: such a name is typed as the window shows it,
      // and Return pressed.
      auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_TRUE(field);
      field->setText(shown);
      // Qt's own accept warns in a box of its own that such a name is not found.
      QTimer warning;
      warning.setInterval(20);
      QObject::connect(&warning, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          warned = box->text();
          box->close();
        }
      });
      warning.start();
      QTest::keyClick(field, Qt::Key_Return);
      warning.stop();
      if (QApplication::activeModalWidget() == dialog) dialog->reject();
    });
    QTest::mouseClick(controller_->resourceManageButton, Qt::LeftButton);
    EXPECT_TRUE(warned.isEmpty()) << warned.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return controller_->loadFinished() && nodeOf(*media_ / c.name); }, 10000));
    EXPECT_EQ(nodeOf(*media_ / c.name)->isFolder(), c.isFolder);
    if (auto* sheet = controller_->mediaLoadingController()) sheet->hide();
  }
  const auto shownNames = [&] {
    QStringList names;
    for (int row = 0; row < controller_->resourceModel()->rowCount(); ++row)
      names << controller_->resourceModel()->index(row, 0).data().toString();
    return names;
  };
  EXPECT_TRUE(shownNames().contains(QString::fromUtf8("\xef\xbf\xbdt\xef\xbf\xbd latin1"))) << shownNames().join('|').toStdString();

  auto* mime = new QMimeData();
  mime->setUrls({QUrl(QStringLiteral("file://") + QString::fromStdString(media_->Path()) + QStringLiteral("/%F1%20pasted.mp4"))});
  QApplication::clipboard()->setMimeData(mime);
  ASSERT_TRUE(MakeActive(controller_.get()));
  QWidget* library = controller_->resourceManagementCollectionView->viewport();
  QTest::mouseClick(library, Qt::LeftButton, Qt::NoModifier, QPoint(library->width() - 5, library->height() - 5));
  ASSERT_TRUE(QApplication::focusWidget());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_TRUE(PumpUntil([&] { return controller_->loadFinished() && nodeOf(*media_ / "\xf1 pasted.mp4"); }, 10000));
}

TEST_F(MainWindowEventsTest, TheExportFolderAndAudioCopyOutliveARestart) {
  TempFolder out;
  auto store = data_->configure();
  ASSERT_TRUE(store);
  // The data is shared by the suites that follow: they get their output folder back.
  const std::string outPath = store->GetString("OutPath", "");
  const bool audioCopy = controller_->exportAudioCpBtn->isChecked();
  controller_->exportConfigExpand(true);
  QTest::mouseClick(controller_->exportAudioCpBtn, Qt::LeftButton, Qt::NoModifier, QPoint(8, controller_->exportAudioCpBtn->height() / 2));
  ASSERT_NE(controller_->exportAudioCpBtn->isChecked(), audioCopy);
  WhenModal([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    ASSERT_TRUE(dialog);
    dialog->setDirectory(QString::fromStdString(out.Path()));
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  QTest::mouseClick(controller_->exportBrowseBtn, Qt::LeftButton);
  ASSERT_EQ(controller_->exportPathTextField->path(), QString::fromStdString(out.Path()));

  // A new start reads the settings file again; the window shows what was chosen.
  controller_.reset();
  ASSERT_TRUE(store->Load(ZTApplicationDataFolder() + "/config.json"));
  controller_ = std::make_unique<MainViewController>(data_);
  EXPECT_EQ(controller_->exportAudioCpBtn->isChecked(), !audioCopy);
  EXPECT_EQ(controller_->exportPathTextField->path(), QString::fromStdString(out.Path()));
  store->SetString("OutPath", outPath);
  store->SetBool("ExportParamOutputAudioCopy", audioCopy);
  store->Save();
}

// A batch of a few hundred files: every file gets a task of its own that knows its file and has
// the settings shown when the batch was made (here a quarter turn), every tile comes to show its
// file with those settings (portrait pictures of landscape clips), and "Clear All" with its
// confirmation empties the list.
TEST_F(MainWindowEventsTest, ABatchOfSeveralHundredFilesGivesEveryFileItsTaskAndTheShownSettings) {
  constexpr int kFiles = 300;
  std::filesystem::create_directories(*media_ / "many");
  QStringList paths;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = *media_ / ("many/clip" + std::to_string(1000 + i) + ".mp4");
    if (!std::filesystem::exists(path)) std::filesystem::create_hard_link(*media_ / "first.mp4", path);
    paths << QString::fromStdString(path);
  }
  controller_->loadResource(paths);
  auto tiles = [&] { return int(controller_->currentDisplayFolder()->contents().size()); };
  ASSERT_TRUE(PumpUntil([&] { return tiles() == kFiles && controller_->loadFinished(); }, 120000)) << tiles();
  if (auto* sheet = controller_->mediaLoadingController()) sheet->hide();

  LCollectionView* library = controller_->resourceManagementCollectionView;
  QTest::mouseClick(library->viewport(), Qt::LeftButton, Qt::NoModifier, TileCentre(0));
  ASSERT_EQ(Shown(), paths.front());
  // The edit panel switched on (which unfolds it), then its rotate button.
  ZTVideoEditOpt* edit = controller_->videoCropOpt();
  MouseOverButton* rotate = edit->rotateButton();
  if (!rotate->isEnabled()) QTest::mouseClick(edit->optionEnableCheck(), Qt::LeftButton);
  if (edit->isParamsFold()) QTest::mouseClick(edit->paramFoldExpandBtn(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return rotate->isVisible() && rotate->isEnabled(); }, 5000))
      << rotate->isVisible() << rotate->isEnabled() << edit->isParamsFold();
  QTest::mouseClick(rotate, Qt::LeftButton);
  ASSERT_EQ(controller_->playerWrapper()->rotateAngle(), 90);

  QTest::mouseClick(controller_->batchExportButton, Qt::LeftButton);
  ZTVideoTaskListModel* rows = controller_->taskListModel();
  ASSERT_TRUE(PumpUntil(
      [&] { return rows->rowCount() == kFiles && controller_->playerWrapper()->pendingThumbnailCount() == 0; }, 120000))
      << rows->rowCount();
  QSet<QString> files;
  for (int row = 0; row < kFiles; ++row) {
    ZTVideoTaskPtr task = rows->taskAt(row);
    ASSERT_TRUE(task->resource()) << row;
    EXPECT_EQ(task->resource()->getRealResource(), task->c_task()->GetAttribute().resource) << "row " << row;
    files.insert(task->resource()->path());
    // "width × height" of the output: the turn is in the task.
    const QStringList size = task->destOutputResolution().split(QString::fromUtf8("×"));
    ASSERT_EQ(size.size(), 2) << task->destOutputResolution().toStdString();
    EXPECT_GT(size[1].trimmed().toInt(), size[0].trimmed().toInt()) << "row " << row;
  }
  EXPECT_EQ(files.size(), kFiles) << "one task for every file";
  // Every other file's tile shows it turned: the edited pictures reached the library. (The shown
  // file's own settings are the batch's; its tile is not the batch's to draw.)
  auto unturned = [&] {
    QStringList left;
    for (int row = 1; row < kFiles; ++row) {
      const QIcon icon = controller_->resourceModel()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
      const QSize shown = icon.actualSize(library->iconSize());
      if (shown.height() <= shown.width()) left << QString::number(row);
    }
    return left;
  };
  ASSERT_TRUE(PumpUntil([&] { return unturned().isEmpty(); })) << unturned().join(" ").toStdString();

  Alerts alerts;
  alerts.answers = {kZTAlertSecondButtonReturn};
  QTest::mouseClick(controller_->taskHeaderView->clearAllButton(), Qt::LeftButton);
  EXPECT_EQ(alerts.messages, QStringList({"Clear All Tasks"}));
  ASSERT_TRUE(PumpUntil([&] { return rows->rowCount() == 0; }));
}
