// The whole job in the main window on a display: files added through the open dialog and by a
// drop, super-resolution x4 with the converted x4fast network, a trimmed start, a one-frame
// comparison, then a task queued, exported, opened, and the file checked with ffprobe.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "app/support/UrlRecorder.h"
#include "model_mgr/AppConfWrapper.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "others/ZEPreviewLayoutView.h"

namespace {

using namespace mainwindowtest;

// The waits for a whole export and a model's inference: instrumented code runs some three times
// slower under the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLongWaitMs = 180000;
#else
constexpr int kLongWaitMs = 60000;
#endif

QJsonObject Probe(const QString& path) {
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration",
                                          "-of", "json", path});
  probe.waitForFinished(30000);
  return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

void SelectItem(QComboBox* list, const QString& text) {
  const int index = list->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  list->setCurrentIndex(index);
  emit list->activated(index);
}

// "Preview" in two-window mode: the one-frame inference completes and the result view differs
// from the source. The tip's title stays "Generate Preview"; the step shows in its status line.
void CompareWithOneFrameInference(MainViewController* w) {
  ASSERT_TRUE(w->inferenceTipVC());
  ASSERT_TRUE(w->inferenceTipVC()->startInferenceButton->isEnabled());
  ASSERT_TRUE(w->inferenceTipVC()->startInferenceButton->isVisible());
  w->inferenceTipVC()->startInferenceButton->click();
  ASSERT_TRUE(PumpUntil([&] { return w->inferenceTipVC()->inferenceLoadModelLabel->text() == "Inference completed."; }, kLongWaitMs))
      << "step " << w->inferenceTipVC()->currentInferenceStep() << " loaded " << w->playerWrapper()->isModelLoaded()
      << " ops " << (w->playerWrapper()->currentOperations().empty() ? std::string("none") : w->playerWrapper()->currentOperations()[0].second);
  QTest::qWait(100);
  QWidget* source = w->previewContainerView->leftView();
  QWidget* result = w->previewContainerView->rightView();
  ASSERT_TRUE(source && result);
  EXPECT_NE(source->grab().toImage(), result->grab().toImage()) << "the result view shows the inferred frame";
}

}  // namespace

TEST(EndToEnd, AddCompareQueueExportAndOpen) {
  if (!HasConvertedModels()) GTEST_SKIP() << "no converted models (scripts/install-models.sh)";
  TempFolder home, media;
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
    qputenv(name, QByteArray::fromStdString(home / name));
  const std::string out = home / "out";
  std::filesystem::create_directories(out);
  MakeClip(media / "clip.mp4", "96x54", 12, 2);
  MakeClip(media / "second.mp4", "96x54", 12, 1);
  wrappertest::UseNullAudioPlayers();
  ASSERT_TRUE(ZTPreviewPlayerWrapper::InitEnv());
  wrappertest::InstallCatalogue();
  NoDelegate loadDelegate;
  ZTZentiqDataWrapper data(&loadDelegate);
  data.Start();
  ASSERT_TRUE(PumpUntil([&] { return data.dataRootFolder() != nullptr; }));
  // The model information window of a first loading is another test's business.
  data.appConfigure()->Settings()->SetBool("FirstChangeModelTipDisplayed", true);
  data.configure()->SetString("OutPath", out);
  data.configure()->SetString("STORAGED_IMAGE_PATH", out);
  data.configure()->SetBool("AutomaticallyRender", false);
  data.taskManager()->setModelStore(ConvertedModelStore());

  auto window = std::make_unique<MainViewController>(&data);
  MainViewController* w = window.get();
  w->resize(1600, 960);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  w->playerWrapper()->setModelProvider(std::make_shared<ConvertedPreviewModels>());
  auto paths = [&] {
    QStringList list;
    for (const auto& node : w->currentDisplayFolder()->contents()) list << node->path();
    return list;
  };
  const QString clip = QString::fromStdString(media / "clip.mp4");
  const QString second = QString::fromStdString(media / "second.mp4");

  // The first file through the open dialog, the second dropped on the library.
  WhenModal([&](QWidget* window) {
    OpenInPanel(window, QString::fromStdString(media.Path()), QStringLiteral("clip.mp4"));
  });
  w->resourceManageButton->click();
  ASSERT_TRUE(PumpUntil([&] { return w->loadFinished() && paths() == QStringList{clip}; }));
  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(second)});
  QWidget* library = w->resourceManagementCollectionView->viewport();
  // Entered first: a drop goes to the widget that took the drag.
  QDragEnterEvent enter(library->rect().center(), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(library, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(library->rect().center()), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(library, &drop);
  ASSERT_TRUE(PumpUntil([&] { return w->loadFinished() && paths().size() == 2; }))
      << drop.isAccepted() << " " << w->loadFinished() << " " << paths().join(",").toStdString()
      << (w->mediaLoadingController() ? w->mediaLoadingController()->logText().toStdString() : std::string());
  if (auto* sheet = w->mediaLoadingController()) sheet->hide();

  // The first file, super-resolution x4 from 0.5 s on, compared side by side.
  w->resourceManagementCollectionSelectItemAtIndex(0);
  w->collectionViewDidSelectItems();
  ASSERT_TRUE(w->playerWrapper()->currentResource());
  ASSERT_EQ(w->playerWrapper()->currentResource()->path(), clip);
  w->playerWrapper()->setSrScale(4);
  // The new scale's operations are worked out on the wrapper's queue.
  ASSERT_TRUE(PumpUntil([&] {
    const auto operations = w->playerWrapper()->currentOperations();
    return !operations.empty() && operations[0].second == "VIDEO-MoDetail_x4";
  }));
  w->trimProgressBar->setTrimStartTime(500);
  w->doublePreviewButton->click();
  // The panes are laid out 200 ms after the switch, and that re-render drops the loaded-model
  // flag: a "Preview" clicked before it would be answered by "AI inference is required.".
  ASSERT_TRUE(PumpUntil([&] { return w->previewContainerView->rightView() != nullptr; }));
  CompareWithOneFrameInference(w);

  // H.264 and AAC in MP4; the task queued, then exported.
  SelectItem(w->videoFormatList, "MP4");
  SelectItem(w->videoCodecList, "H.264");
  SelectItem(w->audioCodecList, "AAC");
  w->addTaskButton->click();
  ASSERT_TRUE(PumpUntil([&] { return w->taskListModel()->rowCount() == 1; }));
  ZTVideoTaskPtr task = w->taskListModel()->taskAt(0);
  EXPECT_EQ(task->resource()->path(), clip);
  ASSERT_TRUE(PumpUntil([&] { return w->playerWrapper()->currentTask() == task; }));
  EXPECT_EQ(w->singleExportButton->text(), "Export Current");
  w->singleExportButton->click();
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished || task->status() == kZTTaskFailed; }, kLongWaitMs))
      << task->status();
  ASSERT_EQ(task->status(), kZTTaskFinished) << task->errorInfo().toStdString();
  QTest::qWait(50);
  ZTVideoTaskItemDelegate* rows = w->taskRowDelegate();
  const QModelIndex row = w->taskListModel()->index(0, 0);
  EXPECT_EQ(rows->rowView(row)->taskStateLabel->text(), "Finished");
  EXPECT_EQ(rows->rowView(row)->taskOperationButton->text(), "Open");

  // The row's "Open" and the export area's.
  const QString output = task->outputPath();
  UrlRecorder recorder;
  QTest::mouseClick(w->taskProcessingTableView->viewport(), Qt::LeftButton, Qt::NoModifier,
                    rows->buttonRect(row, ZTVideoTaskItemDelegate::OperationButton).center());
  w->exportOpenBtn->click();
  EXPECT_EQ(recorder.urls, QList<QUrl>({QUrl::fromLocalFile(QFileInfo(output).absolutePath()),
                                        QUrl::fromLocalFile(QString::fromStdString(out))}));

  // The file: 384x216 H.264 and AAC, 1.5 s within a frame, named after the source and the effect.
  const QFileInfo file(output);
  EXPECT_EQ(file.absolutePath(), QString::fromStdString(out));
  EXPECT_TRUE(file.fileName().startsWith("Zentiq_clip_vuVezoru-DA-v3_x4_")) << file.fileName().toStdString();
  EXPECT_TRUE(file.fileName().endsWith(".mp4")) << file.fileName().toStdString();
  const QJsonObject probe = Probe(output);
  QStringList codecs;
  for (const QJsonValue& stream : probe["streams"].toArray()) {
    const QJsonObject s = stream.toObject();
    codecs << s["codec_name"].toString();
    if (s["codec_type"].toString() == "video") {
      EXPECT_EQ(s["width"].toInt(), 384);
      EXPECT_EQ(s["height"].toInt(), 216);
    }
  }
  EXPECT_TRUE(codecs.contains("h264")) << codecs.join(",").toStdString();
  EXPECT_TRUE(codecs.contains("aac")) << codecs.join(",").toStdString();
  EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 1.5, 1.0 / 12);

  window.reset();
  data.Release();
}
