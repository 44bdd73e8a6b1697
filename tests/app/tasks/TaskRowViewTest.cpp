// The task row: buttons by status, hover, the status line's error composition and progress.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <QEnterEvent>
#include <QLabel>
#include <QStyle>
#include <QTextDocument>

#include "TaskTestSupport.h"
#include "engine/Exporter/SegmentTestSupport.h"
#include "Utilities/ZTAssets.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "others/ZTVideoTaskListModel.h"
#include "Utilities/ZTOpenLink.h"
#include "Utilities/ZTTextFormats.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>

namespace tasktest {
namespace {

TEST_F(BridgeTest, RowButtonsFollowTheStatus) {
  ZTVideoTaskView row;
  row.resize(1280, 90);
  const struct {
    qint64 status;
    const char* title;
    bool enabled;
  } cases[] = {{8, "Pause", false}, {11, "Pause", true}, {12, "Apply", true}, {10, "Open", true},
               {0, "Modify", true}, {42, "Stop", false}};
  for (const auto& c : cases) {
    row.updateOperationButtonState(c.status);
    EXPECT_EQ(row.taskOperationButton->title(), c.title) << c.status;
    EXPECT_EQ(row.taskOperationButton->isEnabled(), c.enabled) << c.status;
    // The title is drawn on the button's coloured face, in the title colour: white strokes.
    const QImage face = row.taskOperationButton->grab().toImage();
    int white = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x) white += qGray(face.pixel(x, y)) > 200;
    EXPECT_GT(white, 10) << "no title on the button for status " << c.status;
  }
}

TEST_F(BridgeTest, RowShowsStatusErrorAndProgress) {
  auto record = Listed({NewTask()}).front();
  ZTVideoTaskView row;
  row.setFrame(QRect(0, 0, 1421, 90));
  row.setupInterfaceWithTask(record);
  EXPECT_EQ(row.currentLayout().modelBox.x(), 915);

  record->setStatus(kZTTaskFailed);
  row.updateTaskStatus(kZTTaskFailed, QStringLiteral("<b>bad</b> & worse"));
  const QString html = row.taskProcessingInfoLabel->text();
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;bad&lt;/b&gt; &amp; worse"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("<b>bad"))) << "file texts stay plain";
  EXPECT_TRUE(html.contains(ZTNamedColor(QStringLiteral("TaskStatusError")).name()));
  EXPECT_DOUBLE_EQ(row.progress(), 1);
  EXPECT_EQ(row.taskStateLabel->text(), "Error");

  record->setStatus(kZTTaskProcessing);
  row.updateTaskStatus(kZTTaskProcessing, QString());
  EXPECT_TRUE(row.taskProcessingFPSLabel->isVisibleTo(&row));
  row.updateTaskProgress(0.42, 23.25, 61000, 5000);
  EXPECT_DOUBLE_EQ(row.progress(), 0.42);
  const QString line = row.taskProcessingFPSLabel->text();
  EXPECT_TRUE(line.contains(QStringLiteral("42.0%"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("23.2")) || line.contains(QStringLiteral("23.3")));

  row.updateTaskStatus(kZTTaskFinished, QString());
  EXPECT_FALSE(row.taskProcessingFPSLabel->isVisibleTo(&row));
  EXPECT_EQ(row.progressRectTintColor.alpha(), 0);
  EXPECT_DOUBLE_EQ(row.progress(), 1);
}

// A finished run whose source ran out early says so on its row, where and in plain words.
TEST_F(BridgeTest, AFinishedRowSaysWhereACutSourceEnded) {
  {
    std::lock_guard<std::mutex> guard(log_->mutex);
    PassScript script;
    script.sourceEndMs = 2280;
    log_->scripts["vsr"] = script;
  }
  auto task = NewTask({true, false, false});
  task->GetAttribute().end = TimeKey(4000.0);
  auto record = Listed({task}).front();
  bridge_->startTask(record);
  ASSERT_TRUE(WaitFor([&] { return record->status() == kZTTaskFinished; }, 20000));
  ZTVideoTaskView row;
  row.setFrame(QRect(0, 0, 1280, 90));
  row.setupInterfaceWithTask(record);
  const QLabel* line = row.taskProcessingInfoLabel;
  EXPECT_EQ(line->text().toStdString(), "Status: Finished. The source file ends early, at 2.280 s: the result ends there.");
  EXPECT_LE(line->sizeHint().width(), line->width()) << "the sentence is shown whole";
  EXPECT_EQ(row.taskBeforeTrimEndLabel->text().toStdString(), "00:04.000") << "the range asked for";
  EXPECT_EQ(row.taskAfterDurationLabel->text().toStdString(), "00:02.280") << "the length of what was written";
}

// Places in the clip read as the trim bar writes them, in one form, and the percentage is said
// once, by the figures, which the status line stays clear of.
TEST_F(BridgeTest, ARunningRowWritesPlacesAsTheTrimBarDoesAndItsPercentageOnce) {
  auto task = NewTask();
  task->GetAttribute().start = TimeKey(1250.0);
  task->GetAttribute().end = TimeKey(3600.0);
  auto record = Listed({task}).front();
  record->refreshAttributes();
  record->setStatus(kZTTaskProcessing);
  record->setProcessingStep(4);  // a plain pass, whose step name carries a percentage
  record->setProcessingProgress(0.4286);
  record->setProcessingFPS(118.6);
  record->setProcessingTime(2250);
  record->setProcessingTimes(65000, 6000);
  ZTVideoTaskView row;
  row.setFrame(QRect(0, 0, 880, 90));
  row.setupInterfaceWithTask(record);
  EXPECT_EQ(row.taskBeforeTrimStartLabel->text().toStdString(), "00:01.250");
  EXPECT_EQ(row.taskBeforeTrimEndLabel->text().toStdString(), "00:03.600");
  EXPECT_EQ(row.taskAfterDurationLabel->text().toStdString(), "00:02.350");
  const QLabel* status = row.taskProcessingInfoLabel;
  const QLabel* figures = row.taskProcessingFPSLabel;
  QTextDocument shown;
  shown.setHtml(figures->text());
  EXPECT_TRUE(shown.toPlainText().endsWith(QStringLiteral("42.9%"))) << shown.toPlainText().toStdString();
  EXPECT_FALSE(status->text().contains(QLatin1Char('%'))) << status->text().toStdString();
  // Whole, the line names the range and the place reached in one form; a narrow row drops parts.
  row.setFrame(QRect(0, 0, 2400, 90));
  row.setupInterfaceWithTask(record);
  EXPECT_TRUE(status->text().contains(QStringLiteral("Range: 00:01.250 – 00:03.600"))) << status->text().toStdString();
  EXPECT_TRUE(status->text().contains(QStringLiteral("Current: 00:02.250 | Elapsed: 01:05"))) << status->text().toStdString();

  // On the picture, at every width class: the status text ends before "Remain:" begins.
  for (int width : {880, 1130, 1280, 1421, 1801}) {
    SCOPED_TRACE(width);
    row.setFrame(QRect(0, 0, width, 90));
    row.setupInterfaceWithTask(record);
    const QImage picture = row.grab().toImage();
    QTextDocument laidOut;
    laidOut.setDocumentMargin(0);
    laidOut.setDefaultFont(figures->font());
    laidOut.setHtml(figures->text());
    const int figuresStart = figures->geometry().right() + 1 - static_cast<int>(std::ceil(laidOut.idealWidth()));
    // Columns of the strip holding white (status) ink, left of where the figures begin.
    int lastStatusInk = -1;
    for (int x = status->geometry().left(); x < figuresStart; ++x)
      for (int y = status->geometry().top(); y <= status->geometry().bottom(); ++y)
        if (qGray(picture.pixel(x * picture.devicePixelRatio(), y * picture.devicePixelRatio())) > 200) lastStatusInk = x;
    EXPECT_GT(lastStatusInk, status->geometry().left()) << "the status is drawn";
    EXPECT_LT(lastStatusInk, figuresStart - 4) << "the status runs up to or under the figures";
  }
}

// A stopped task's row says where a new start goes on, by what its last run kept, and fills
// its band that far, not to the percentage the run had reached.
TEST_F(BridgeTest, AStoppedRowSaysWhereItResumesAndFillsItsBandThatFar) {
  {
    std::lock_guard<std::mutex> guard(log_->mutex);
    log_->scripts["vsr"].fractions = {0.4, 0.9};
    log_->scripts["vsr"].waitForStop = true;
    log_->scripts["vfi"].fractions = {0.8};
    log_->scripts["vfi"].waitForStop = true;
  }
  // beforeStop runs while the pass waits to be stopped, as its exporter writes.
  auto stopIn = [&](Stages stages, size_t passes, const std::function<void()>& beforeStop = {}) {
    auto record = Listed({NewTask(stages)}).front();
    bridge_->startTask(record);
    EXPECT_TRUE(WaitFor([&] {
      std::lock_guard<std::mutex> guard(log_->mutex);
      // The pass's progress report reaches the record through the main queue after it starts.
      return record->status() == kZTTaskProcessing && log_->passes.size() >= passes &&
             record->processingProgress() > 0.3;
    }, 20000)) << record->status() << " " << log_->passes.size() << " " << record->c_task()->GetState();
    if (beforeStop) beforeStop();
    bridge_->skipTask(record);
    EXPECT_TRUE(WaitFor([&] { return record->status() == kZTTaskStopped; }, 20000)) << record->status();
    return record;
  };
  ZTVideoTaskView row;
  row.setFrame(QRect(0, 0, 1280, 90));
  auto bandAt = [&](double fraction) {
    const QImage picture = row.grab().toImage();
    const QRectF band = row.drawingRect();
    const int y = static_cast<int>(row.height() - band.y() - 4) * picture.devicePixelRatio();
    return picture.pixel(static_cast<int>((band.x() + fraction * band.width()) * picture.devicePixelRatio()), y);
  };

  // Stopped in its only stage before a group of pictures was written whole: nothing is kept.
  auto single = stopIn({true, false, false}, 1);
  EXPECT_GT(single->processingProgress(), 0.3) << "the run got that far";
  row.setupInterfaceWithTask(single);
  EXPECT_EQ(row.taskProcessingInfoLabel->text().toStdString(),
            "Status: Stopped; it starts again from the beginning");
  EXPECT_DOUBLE_EQ(row.progress(), 0);
  const QRgb empty = bandAt(0.1);

  // Stopped in its second stage, which had written 2.6 s of its output whole.
  std::string output;
  {
    std::lock_guard<std::mutex> guard(log_->mutex);
    log_->passes.clear();
    log_->scripts["vsr"].waitForStop = false;
  }
  auto second = stopIn({true, true, false}, 2, [&] {
    {
      std::lock_guard<std::mutex> guard(log_->mutex);
      output = log_->outputs.back();
    }
    MultiSegmentContext cache;
    ASSERT_TRUE(cache.Open(output, MultiSegmentContext::WRITE, segtest::ShortSegments()));
    ASSERT_TRUE(segtest::WriteStreams(cache, 0, 2700));
  });
  EXPECT_EQ(second->c_task()->GetProcessedFiles().at("vfi"), output);
  row.prepareForReuse();
  row.setupInterfaceWithTask(second);
  EXPECT_EQ(row.taskProcessingInfoLabel->text().toStdString(),
            "Status: Stopped; it resumes with Frame Interpolation from 00:02.600");
  const double kept = 0.5 + 0.5 * 2600 / 4000;
  EXPECT_NEAR(row.progress(), kept, 1e-9);
  EXPECT_NE(bandAt(kept - 0.02), empty) << "filled up to what is kept";
  EXPECT_EQ(bandAt(kept + 0.02), empty) << "and no further";
}

// The task list paints each row from its task: a running task's row shows its stage, its
// percentage and a band filled to it, with no progress report sent to the row itself.
TEST_F(BridgeTest, ARowPaintedFromARunningTaskShowsTheStagePercentageAndAMovingBar) {
  auto record = Listed({NewTask()}).front();
  record->setStatus(kZTTaskProcessing);
  record->setProcessingStep(0);
  record->setProcessingFPS(3.5);
  record->setProcessingTimes(12000, 30000);
  ZTVideoTaskView row;
  row.setFrame(QRect(0, 0, 1280, 90));
  auto paintAt = [&](double progress) {
    record->setProcessingProgress(progress);
    row.prepareForReuse();
    row.setupInterfaceWithTask(record);
    return row.grab().toImage();
  };
  const QImage third = paintAt(0.37);
  EXPECT_TRUE(row.taskProcessingFPSLabel->isVisibleTo(&row));
  EXPECT_TRUE(row.taskProcessingFPSLabel->text().contains(QStringLiteral("37.0%")))
      << row.taskProcessingFPSLabel->text().toStdString();
  EXPECT_TRUE(row.taskProcessingInfoLabel->text().contains(record->statusString().toHtmlEscaped()))
      << row.taskProcessingInfoLabel->text().toStdString();
  const QImage twoThirds = paintAt(0.74);
  EXPECT_TRUE(row.taskProcessingFPSLabel->text().contains(QStringLiteral("74.0%")));
  // However narrow the row, the percentage is whole: laid out within its label.
  for (int width : {880, 1000, 1130, 1280}) {
    SCOPED_TRACE(width);
    row.setFrame(QRect(0, 0, width, 90));
    paintAt(0.74);
    const QLabel* label = row.taskProcessingFPSLabel;
    EXPECT_TRUE(label->text().contains(QStringLiteral("74.0%")));
    QTextDocument laidOut;
    laidOut.setDocumentMargin(0);
    laidOut.setDefaultFont(label->font());
    laidOut.setHtml(label->text());
    EXPECT_LE(laidOut.idealWidth(), label->width());
    // The status line on the same strip ends before the right-aligned figures begin.
    const QRect status = row.taskProcessingInfoLabel->geometry();
    if (status.top() <= label->geometry().bottom() && label->geometry().top() <= status.bottom()) {
      EXPECT_LT(status.right(), label->geometry().right() - laidOut.idealWidth()) << "the status runs under the figures";
    }
    // What the status shows fits it: whole parts, no figure cut in half.
    const QLabel* line = row.taskProcessingInfoLabel;
    EXPECT_LE(line->sizeHint().width(), status.width()) << line->text().toStdString();
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Status: ") + record->statusString())) << line->text().toStdString();
    if (width == 1280) { EXPECT_TRUE(label->text().contains(QStringLiteral("FPS: "))) << "room for the speed too"; }
  }
  row.setFrame(QRect(0, 0, 1280, 90));
  const ZTVideoTaskListModel model(bridge_.get());
  EXPECT_EQ(model.data(model.index(0), Qt::AccessibleTextRole).toString(), record->statusString() + " 74.0%");
  const QImage none = paintAt(0);

  // The band runs along the bottom edge: at a fifth of its length it is filled at 37 %, at
  // 55 % only once the task got there.
  const QRectF band = row.drawingRect();
  const int y = static_cast<int>(row.height() - band.y() - 4) * third.devicePixelRatio();
  auto at = [&](const QImage& image, double fraction) {
    return image.pixel(static_cast<int>((band.x() + fraction * band.width()) * image.devicePixelRatio()), y);
  };
  EXPECT_NE(at(third, 0.2), at(none, 0.2));
  EXPECT_EQ(at(third, 0.2), at(twoThirds, 0.2));
  EXPECT_EQ(at(third, 0.55), at(none, 0.55));
  EXPECT_NE(at(twoThirds, 0.55), at(none, 0.55));
}

// The time left keeps one form, minutes and seconds, and waits for a speed before it says anything.
TEST_F(BridgeTest, TheTimeLeftIsMinutesAndSecondsOnceASpeedIsKnown) {
  auto record = Listed({NewTask()}).front();
  record->setStatus(kZTTaskProcessing);
  ZTVideoTaskView row;
  row.setFrame(QRect(0, 0, 1280, 90));
  row.setupInterfaceWithTask(record);
  const struct {
    double fps;
    qint64 leftMs;
    const char* shown;
  } cases[] = {{0, 137000, "Remain: --"}, {12.5, 137000, "Remain: 02:17"}, {12.5, 39740, "Remain: 00:39"},
               {12.5, 3723000, "Remain: 01:02:03"}, {12.5, -1, "Remain: --"}};
  for (const auto& c : cases) {
    row.updateTaskProgress(0.25, c.fps, 1000, c.leftMs);
    QTextDocument shown;
    shown.setHtml(row.taskProcessingFPSLabel->text());
    EXPECT_TRUE(shown.toPlainText().startsWith(QString::fromLatin1(c.shown)))
        << c.fps << " " << c.leftMs << ": " << shown.toPlainText().toStdString();
  }
}

// "Stopping" and its spinner side by side in every width class, neither over the button.
TEST_F(BridgeTest, TheStoppingSpinnerNeverCoversItsText) {
  auto record = Listed({NewTask()}).front();
  ZTVideoTaskView row;
  for (int width : {1000, 1130, 1280, 1421, 1801, 2000}) {
    SCOPED_TRACE(width);
    row.setFrame(QRect(0, 0, width, 90));
    row.setupInterfaceWithTask(record);
    row.updateTaskStatus(kZTTaskStopping, QString());
    ASSERT_TRUE(row.taskStateLabel->isVisibleTo(&row));
    ASSERT_TRUE(row.taskStoppingIndicator->isVisibleTo(&row));
    const QLabel* label = row.taskStateLabel;
    EXPECT_EQ(label->text(), "Stopping");
    const QRect text = QStyle::alignedRect(Qt::LeftToRight, label->alignment(),
                                           label->fontMetrics().boundingRect(label->text()).size(), label->geometry());
    const QRect spinner = row.taskStoppingIndicator->geometry();
    EXPECT_FALSE(spinner.intersects(text)) << "spinner " << spinner.x() << "+" << spinner.width() << ", text "
                                           << text.x() << "+" << text.width();
    EXPECT_FALSE(spinner.intersects(row.taskOperationButton->geometry()));
    EXPECT_TRUE(row.rect().contains(spinner));
  }
}

TEST_F(BridgeTest, HoveringShowsTheTrash) {
  ZTVideoTaskView row;
  row.resize(1130, 90);
  row.show();
  EXPECT_FALSE(row.trashButton->isVisible());
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(&row, &enter);
  EXPECT_TRUE(row.trashButton->isVisible());
  EXPECT_EQ(row.trashButton->geometry(), QRect(1110, 4, 16, 16));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&row, &leave);
  EXPECT_FALSE(row.trashButton->isVisible());
}

TEST(TaskRowEvents, TheErrorLineLinksOnlyTheGuidesAddress) {
  TempFolder resources;
  std::filesystem::create_directories(resources.Path() + "/ui");
  std::filesystem::copy_file(std::string(ZENTIQ_SOURCE_DIR) + "/resources/ui/colors.json", resources.Path() + "/ui/colors.json");
  std::ofstream(resources.Path() + "/ui/links.json")
      << R"json({"QuickFixGuide": {"en": "https://example.test/guide?a=1&b=2", "de": "javascript:alert(1)"}})json";
  const QByteArray previous = qgetenv("ZENTIQ_RESOURCES_DIR");
  qputenv("ZENTIQ_RESOURCES_DIR", QByteArray::fromStdString(resources.Path()));
  ZTResetAssetCaches();
  EXPECT_EQ(ZTGuideLinkTable(QStringLiteral("QuickFixGuide")).size(), 1) << "only web addresses";

  QStringList opened;
  auto hook = ZTSetLinkTrackingHook([&](const QString& url, const QString&, const QString&) {
    opened << url;
    return QString();  // nothing reaches the browser
  });
  ZTVideoTaskView row;
  row.updateTaskStatus(kZTTaskFailed, QStringLiteral("bad"));
  const QString html = row.taskProcessingInfoLabel->text();
  EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://example.test/guide?a=1&amp;b=2\""))) << html.toStdString();
  EXPECT_TRUE(row.taskProcessingInfoLabel->textInteractionFlags() & Qt::LinksAccessibleByMouse);
  emit row.taskProcessingInfoLabel->linkActivated(QStringLiteral("https://elsewhere.test/"));
  EXPECT_TRUE(opened.isEmpty()) << "an address the table does not hold opens nothing";
  emit row.taskProcessingInfoLabel->linkActivated(QStringLiteral("https://example.test/guide?a=1&b=2"));
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.test/guide?a=1&b=2")});

  ZTSetLinkTrackingHook(hook);
  if (previous.isEmpty()) qunsetenv("ZENTIQ_RESOURCES_DIR");
  else qputenv("ZENTIQ_RESOURCES_DIR", previous);
  ZTResetAssetCaches();
}

// Reports the x of each move of the widget it filters.
class MoveRecorder : public QObject {
 public:
  explicit MoveRecorder(std::function<void(int)> moved) : moved_(std::move(moved)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Move) moved_(static_cast<QWidget*>(watched)->x());
    return false;
  }

 private:
  std::function<void(int)> moved_;
};

TEST(TaskRowEvents, ShakeEndsAtTheRestingFrame) {
  QWidget parent;
  parent.resize(1400, 200);
  ZTVideoTaskView row(&parent);
  row.setFrame(QRect(10, 20, 1280, 90));
  parent.show();  // hidden widgets get no move events
  row.startShakeAnimation(0);
  EXPECT_FALSE(row.isShaking());
  // Every position the row takes, however late the test thread looks.
  int leftmost = 10, rightmost = 10;
  MoveRecorder recorder([&](int x) {
    leftmost = std::min(leftmost, x);
    rightmost = std::max(rightmost, x);
  });
  row.installEventFilter(&recorder);
  row.startShakeAnimation(3);
  EXPECT_TRUE(row.isShaking());
  ASSERT_TRUE(QTest::qWaitFor([&] { return row.shakeCount() == 0; }, 3000));
  QTest::qWait(120);
  EXPECT_EQ(row.geometry(), QRect(10, 20, 1280, 90));
  EXPECT_LT(leftmost, 10);
  EXPECT_GT(rightmost, 10);
}

}  // namespace
}  // namespace tasktest

namespace tasktest {
namespace {

class MenuDelegate : public ZTVideoTaskViewDelegate {
 public:
  QMenu menu;
  int selected = 0;
  bool editing = false;
  QMenu* menuForTaskCellView(ZTVideoTaskView*) override { return &menu; }
  void makeTaskCellViewTaskAsSelected(ZTVideoTaskView*) override { ++selected; }
  bool anyTaskInEditState() override { return editing; }
};

TEST(TaskRowEvents, RightClickSelectsAndOpensTheMenuUnlessATaskIsEdited) {
  MenuDelegate delegate;
  ZTVideoTaskView row;
  row.setDelegate(&delegate);
  row.setFrame(QRect(0, 0, 1280, 90));
  row.show();
  EXPECT_EQ(row.menu(), &delegate.menu);
  const QPointF inside(300, 45);
  QMouseEvent right(QEvent::MouseButtonPress, inside, row.mapToGlobal(inside), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  delegate.editing = true;
  QApplication::sendEvent(row.eventView, &right);
  EXPECT_EQ(delegate.selected, 1);
  EXPECT_EQ(row.eventView->lastPoppedMenu(), nullptr) << "no menu while a task is edited";
  delegate.editing = false;
  QApplication::sendEvent(row.eventView, &right);
  EXPECT_EQ(delegate.selected, 2);
  EXPECT_EQ(row.eventView->lastPoppedMenu(), &delegate.menu);
  // The buttons lie above the event view: a click there is the button's.
  EXPECT_EQ(row.childAt(row.taskOperationButton->geometry().center()), row.taskOperationButton);
  EXPECT_EQ(row.childAt(QPoint(300, 45)), row.eventView);
}

}  // namespace
}  // namespace tasktest
namespace tasktest {
namespace {

// The task list paints every row through one row view, set up with each row's task in turn. A
// task's row comes out the same however often, after whichever others: laid out for its own
// texts, and no wider at each pass.
TEST_F(BridgeTest, ARowPaintedAfterOthersComesOutTheSame) {
  auto narrow = NewTask();
  narrow->GetAttribute().end = TimeKey(4000.0);
  auto wide = NewTask({true, false, false});
  wide->GetAttribute().end = TimeKey(3723004.0);  // over an hour: wider times
  const std::vector<ZTVideoTaskPtr> records = Listed({narrow, wide});
  for (const auto& record : records) record->refreshAttributes();
  ZTVideoTaskView row;
  row.setFrame(QRect(0, 0, 880, 90));
  std::vector<QImage> first;
  for (int pass = 0; pass < 4; ++pass) {
    for (size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "pass " << pass << ", row " << i);
      row.setupInterfaceWithTask(records[i]);
      const QImage picture = row.grab().toImage();
      if (pass == 0) first.push_back(picture);
      else EXPECT_EQ(picture, first[i]) << "drawn otherwise than the first time";
      row.prepareForReuse();
    }
  }
  EXPECT_NE(first[0], first[1]);
}

}  // namespace
}  // namespace tasktest

namespace tasktest {
namespace {

// Draws the task's row each time the task's status changes, as the window does, and keeps what
// its status line said while it was processing.
class DrawingDelegate : public RecordingDelegate {
 public:
  void notifyVideoTaskStatusDidChange(const ZTVideoTaskPtr& task, qint64 status, const QString& text) override {
    RecordingDelegate::notifyVideoTaskStatusDidChange(task, status, text);
    if (status != kZTTaskProcessing) return;
    row.setupInterfaceWithTask(task);
    processing.push_back(row.taskProcessingInfoLabel->text());
  }
  ZTVideoTaskView row;
  QStringList processing;
};

}  // namespace

// A task's row names the stage its run begins with from its first drawing as processing, before
// the run's first progress report or model request names it.
TEST_F(BridgeTest, ARowNamesTheStageItsRunBeginsWithFromItsFirstDrawing) {
  DrawingDelegate drawing;
  drawing.row.setFrame(QRect(0, 0, 1280, 90));
  bridge_->setDelegate(&drawing);
  // Interpolation only (the fixture's other stage effects do not survive the copy a record reads).
  auto record = Listed({NewTask({false, true, false})}).front();
  bridge_->startTask(record);
  EXPECT_TRUE(WaitFor([&] { return record->status() == kZTTaskFinished; }, 20000)) << record->status();
  bridge_->setDelegate(&delegate_);
  ASSERT_FALSE(drawing.processing.isEmpty());
  for (const QString& text : drawing.processing)
    EXPECT_TRUE(text.startsWith(QStringLiteral("Status: Processing Frame Interpolation"))) << text.toStdString();
}

}  // namespace tasktest
