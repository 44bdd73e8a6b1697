// Texts of the main window at 1280x800: shown whole, apart from one another, and not under other
// controls. Set ZENTIQ_SCREENSHOTS to a folder to keep a picture of each window checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "app/mainwindow_tasks/MainWindowTestSupport.h"
#include "custom-ui/LTableView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTPathField.h"
#include "custom-ui/ZTVideoTaskItemDelegate.h"
#include "custom-ui/ZTVideoTaskView.h"
#include "Utilities/ZTImageUtilities.h"
#include "WindowControllers/ZMInfereceProcessingVC.h"
#include "options/ZTHDROpt.h"
#include "options/ZTMediaInfoOpt.h"
#include "options/ZTSuperResolutionOpt.h"
#include "others/VEUnprocessPreviewVC.h"
#include "others/ZTVideoTaskListModel.h"

namespace {

using namespace mainwindowtest;

class WindowTextsTest : public MainWindowTest {
 protected:
  void Shot(const char* name) {
    const QByteArray folder = qgetenv("ZENTIQ_SCREENSHOTS");
    if (!folder.isEmpty()) controller_->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
  }
  // Where a widget lies in another one's coordinates.
  static QRect In(const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint()), w->size()); }
  static int TextWidth(const QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(text); }
};

}  // namespace

TEST_F(WindowTextsTest, TheTaskListKeepsItsTopRowBelowTheHeaderAndClearAllWholeWhenItScrolls) {
  Load({Clip("t1.mp4"), Clip("t2.mp4"), Clip("t3.mp4"), Clip("t4.mp4")});
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(AddTask(i));
  LTableView* table = controller_->taskProcessingTableView;
  LTableHeaderView* header = controller_->taskHeaderView;
  QCoreApplication::processEvents();
  ASSERT_TRUE(table->verticalScrollBar()->isVisible()) << "four rows of 90 fill the list at 1280x800";

  auto check = [&](const char* when, bool atTop) {
    SCOPED_TRACE(when);
    // The first row visible starts where the header ends.
    EXPECT_GE(table->viewport()->geometry().top(), header->geometry().bottom() + 1);
    const QRect clear = In(header->clearAllButton(), table);
    EXPECT_LE(clear.right(), header->geometry().right());
    EXPECT_FALSE(clear.intersects(In(table->verticalScrollBar(), table))) << "the scroll bar covers \"Clear All\"";
    for (MouseOverButton* b : {header->clearAllButton(), header->deleteCompletedButton(), header->stopAllButton(),
                               header->startAllButton()}) {
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->title().toStdString();
    }
    if (!atTop) return;
    // The top row's file name and "Output:" caption are on the rows' side of the header.
    const QModelIndex top = table->indexAt(QPoint(5, 5));
    ASSERT_TRUE(top.isValid());
    ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(top);
    const QRect rowRect = table->visualRect(top).translated(table->viewport()->pos());
    for (const QLabel* label : {row->taskFileNameLabel, row->taskOutputNameLabel}) {
      const QRect at = label->geometry().translated(rowRect.topLeft());
      EXPECT_GE(at.top(), header->geometry().bottom() + 1) << label->text().toStdString();
    }
  };
  check("at the top", true);
  Shot("task-list-top");
  // Down by the wheel, as a user scrolls the list.
  const QPoint centre = table->viewport()->rect().center();
  QWheelEvent wheel(centre, table->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -360), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(table->viewport(), &wheel);
  QCoreApplication::processEvents();
  ASSERT_GT(table->verticalScrollBar()->value(), 0);
  check("scrolled", false);
  Shot("task-list-scrolled");
}

TEST_F(WindowTextsTest, AFailedRowTellsItsWholeErrorInPlainSentencesAsATip) {
  Load({Clip("e1.mp4")});
  ZTVideoTaskPtr task = AddTask(0);
  ASSERT_TRUE(task);
  const QString error = ZTVideoTaskManager::ErrorTextWith(
      "An error occurred during video data writing",
      "Export failed.Video error: Writing Failed.<br>Audio error: Writing Failed.<br>");
  EXPECT_EQ(error.toStdString(),
            "An error occurred during video data writing: Export failed. Video error: Writing Failed. Audio error: "
            "Writing Failed.");
  task->setErrorInfo(error);
  task->setStatus(kZTTaskFailed);
  LTableView* table = controller_->taskProcessingTableView;
  table->viewport()->update();
  QCoreApplication::processEvents();
  Shot("failed-row");

  const QModelIndex index = controller_->taskListModel()->index(RowOf(task), 0);
  ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(index);
  const QLabel* line = row->taskProcessingInfoLabel;
  // The line begins the error; the tip holds it whole.
  ASSERT_TRUE(line->text().contains(error.left(40).toHtmlEscaped())) << line->text().toStdString();
  // The pointer rests on the status line, near its right end where the error is cut.
  const QPoint at = table->visualRect(index).topLeft() + line->geometry().center() + QPoint(line->width() / 3, 0);
  QHelpEvent help(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
  QApplication::sendEvent(table->viewport(), &help);
  ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, 2000));
  EXPECT_TRUE(QToolTip::text().contains(error)) << QToolTip::text().toStdString();
  EXPECT_FALSE(QToolTip::text().contains("<br>"));
  QToolTip::hideText();
}

// The one row of the list ran, then failed with an error longer than its line: the error is drawn
// up to the line's end (the running row's figures no longer hold its right part) and ends in an
// ellipsis, not mid-word.
TEST_F(WindowTextsTest, AFailedRowThatRanUsesItsWholeLineAndElidesTheRest) {
  Load({Clip("ran.mp4")});
  ZTVideoTaskPtr task = AddTask(0);
  ASSERT_TRUE(task);
  LTableView* table = controller_->taskProcessingTableView;
  QWidget* viewport = table->viewport();
  task->setStatus(kZTTaskProcessing);
  viewport->repaint();
  const QString error = "The finished video could not be moved to \"/home/someone/Videos/a folder with a long name/outC\": "
                        "Not a directory. Choose another output folder, then start the task again.";
  task->setErrorInfo(error);
  task->setStatus(kZTTaskFailed);
  viewport->repaint();
  Shot("failed-after-running");

  const QModelIndex index = controller_->taskListModel()->index(RowOf(task), 0);
  ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(index);
  const QLabel* label = row->taskProcessingInfoLabel;
  const QRect line = label->geometry().translated(table->visualRect(index).topLeft());
  const QImage picture = viewport->grab().toImage();
  int lastRed = -1;
  for (int x = line.left(); x <= line.right(); ++x) {
    for (int y = line.top(); y <= line.bottom(); ++y) {
      const QRgb p = picture.pixel(x * picture.devicePixelRatio(), y * picture.devicePixelRatio());
      if (qRed(p) > 120 && qRed(p) - qGreen(p) > 60 && qRed(p) - qBlue(p) > 60) lastRed = x;
    }
  }
  ASSERT_GE(lastRed, 0) << "no error drawn";
  EXPECT_GE(lastRed, line.right() - 16) << "the error stops " << line.right() - lastRed << " points before its line ends";
  EXPECT_TRUE(label->text().contains(QString(QChar(0x2026)) + "</span>")) << label->text().toStdString();
  EXPECT_LE(label->sizeHint().width(), label->width()) << "cut instead of elided";
  EXPECT_TRUE(label->toolTip().contains(error));
}

TEST_F(WindowTextsTest, TheOutputPathShowsTheEndOfALongPathAndBrowseOpensThere) {
  TempFolder folders;
  const QString start = QString::fromStdString(folders / "start");
  const QString deep = QString::fromStdString(folders.Path()) +
                       "/a-folder-with-a-rather-long-name/another-one-just-as-long-as-that/Videos/Zentiq";
  ASSERT_TRUE(QDir().mkpath(start) && QDir().mkpath(deep));
  controller_->exportConfigExpand(true);
  QString opened;
  auto choose = [&](const QString& folder) {
    WhenModal([&, folder](QWidget* window) {
      auto* dialog = qobject_cast<QFileDialog*>(window);
      ASSERT_TRUE(dialog);
      opened = dialog->directory().absolutePath();
      dialog->setDirectory(folder);
      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QTest::mouseClick(controller_->exportBrowseBtn, Qt::LeftButton);
  };
  choose(start);
  ASSERT_EQ(controller_->exportPathTextField->path(), start);
  choose(deep);
  EXPECT_EQ(opened, start) << "the chooser opens in the output folder";
  ZTPathField* field = controller_->exportPathTextField;
  ASSERT_EQ(field->path(), deep);
  QCoreApplication::processEvents();
  Shot("output-path");
  const QString shown = field->text();
  EXPECT_TRUE(shown.startsWith(QString(QChar(0x2026)) + "/")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("/Zentiq")) << shown.toStdString();
  EXPECT_LT(TextWidth(field, shown), field->width());
  EXPECT_EQ(field->toolTip(), deep);
}

TEST_F(WindowTextsTest, TheHdrDescriptionIsShownWhole) {
  ZTHDROpt* hdr = controller_->hdrOpt();
  ASSERT_TRUE(hdr);
  QLabel* tip = nullptr;
  for (QLabel* label : hdr->findChildren<QLabel*>())
    if (label->text().startsWith("Using AI models")) tip = label;
  ASSERT_TRUE(tip);
  EXPECT_GE(tip->height(), tip->heightForWidth(tip->width())) << "cut after a few words";
  EXPECT_LE(tip->geometry().bottom(), tip->parentWidget()->height());
}

namespace {

std::string RunForOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pclose(pipe) != 0) return "failed: " + out;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

// A picture of odd height loses its last line in a 4:2:0 file: the file's name gives the size the
// file holds.
TEST_F(WindowTextsTest, AnOutputFileIsNamedWithTheSizeItHolds) {
  Load({Clip("odd-height.mp4", "720x405")});
  MouseOverButton* sr = controller_->superResolutionOpt()->optionEnableCheck();
  if (sr->state() == 1) QTest::mouseClick(sr, Qt::LeftButton);
  ASSERT_EQ(sr->state(), 0) << "exported at the source's own size";
  ZTVideoTaskPtr task = AddTask(0);
  ASSERT_TRUE(task);
  data_->taskManager()->startTask(task);
  ASSERT_TRUE(PumpUntil([&] { return task->status() == kZTTaskFinished; }, 120000))
      << "status " << task->status() << ": " << task->errorInfo().toStdString();
  const std::string file = task->outputPath().toStdString();
  EXPECT_EQ(RunForOutput("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + file + "'"),
            "720,404");
  EXPECT_EQ(RunForOutput("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "") << "decodes whole";
  EXPECT_NE(QFileInfo(task->outputPath()).fileName().indexOf(QString::fromUtf8("_720×404_")), -1) << file;
}

// A phone's portrait clip is stored 72 wide and turned a quarter for display: every size the
// window gives for it is the size it is shown at, beside a result that is as tall as it.
TEST_F(WindowTextsTest, ATurnedClipIsSizedAsItIsShown) {
  const QString clip = Clip("turned.mp4", "72x40");
  static bool turned = false;
  if (!std::exchange(turned, true)) TurnTrack(clip.toStdString());
  Load({clip});
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  QCoreApplication::processEvents();
  const QString shown = ZTResolutionText(40, 72);
  EXPECT_TRUE(controller_->beforeResolutionLabel->text().startsWith(shown))
      << controller_->beforeResolutionLabel->text().toStdString();
  EXPECT_TRUE(controller_->videoInfoOpt()->videoInfo1Label()->text().startsWith(shown))
      << controller_->videoInfoOpt()->videoInfo1Label()->text().toStdString();
  // The result is portrait too, so the source's size must read portrait beside it.
  const QSizeF output = controller_->playerWrapper()->currentOutputSize();
  ASSERT_GT(output.height(), output.width());
  EXPECT_TRUE(controller_->afterResolutionLabel->text().endsWith(ZTResolutionText(output.width(), output.height())));

  ZTVideoTaskPtr task = AddTask(0);
  ASSERT_TRUE(task);
  ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(controller_->taskListModel()->index(RowOf(task), 0));
  EXPECT_EQ(row->taskBeforeResolutionLabel->text().toStdString(), shown.toStdString());
  EXPECT_EQ(row->taskAfterResolutionLabel->text().toStdString(), ZTResolutionText(output.width(), output.height()).toStdString());
}

// The preview's inference tip is placed by its right edge at its first step: a longer status
// later ("Waiting for inference...", a failure's own words) widens it to the left, or wraps, and is
// read whole inside the preview.
TEST_F(WindowTextsTest, TheInferenceTipShowsEveryStatusWhole) {
  Load({Clip("tip.mp4")});
  ASSERT_TRUE(PumpUntil([&] { return controller_->inferenceTipVC() && controller_->inferenceTipVC()->isVisible(); }, 5000));
  // The player's own reports for the new clip (its first frame, its playback state) may come after
  // the tip shows, and they set its status too: they go first.
  PumpUntil([] { return false; }, 2000);
  ZMInfereceProcessingVC* tip = controller_->inferenceTipVC();
  const QWidget* preview = tip->parentWidget();
  const int right = tip->geometry().right();
  const QString failure = "Super Resolution Failed: the model's session could not be created on this computer, "
                          "which has too little memory left for a picture of this size.";
  const struct {
    int step;
    QString text;
  } steps[] = {{3, {}}, {5, failure}, {1, {}}, {0, {}}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    controller_->playerInferenceStatus(s.step, s.text);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QLabel* status = tip->inferenceLoadModelLabel;
    const QString shown = status->text();
    if (!s.text.isEmpty()) { EXPECT_EQ(shown.toStdString(), s.text.toStdString()); }
    const int wanted = status->wordWrap() ? status->heightForWidth(status->width()) : status->sizeHint().height();
    EXPECT_GE(status->height(), wanted) << shown.toStdString();
    if (!status->wordWrap()) {
      EXPECT_GE(status->width(), status->sizeHint().width()) << "cut: " << shown.toStdString();
    }
    EXPECT_TRUE(tip->rect().contains(QRect(status->mapTo(tip, QPoint()), status->size()))) << shown.toStdString();
    EXPECT_EQ(tip->geometry().right(), right);
    EXPECT_GE(tip->x(), 0) << "out of the preview";
    EXPECT_LE(tip->geometry().bottom(), preview->height());
    Shot(("inference-tip-" + std::to_string(s.step)).c_str());
  }
}

// While playing, the tip that the result is not processed sits on the result side, whole.
TEST_F(WindowTextsTest, TheUnprocessedTipIsWholeInsideThePreview) {
  Load({Clip("playing.mp4", "96x54", 12, 4)});
  QTest::mouseClick(controller_->playButton, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return controller_->unprocessVC() && controller_->unprocessVC()->isVisible(); }, 5000));
  QWidget* tip = controller_->unprocessVC();
  QWidget* preview = tip->parentWidget();
  Shot("unprocessed-tip");
  EXPECT_GE(tip->geometry().left(), 0);
  EXPECT_LE(tip->geometry().right(), preview->width() - 1) << "cut at the preview's right edge";
  QTest::mouseClick(controller_->playButton, Qt::LeftButton);
}

// Rows of a wide source in a list long enough to scroll, whose scroll bar narrows the rows: the
// output's frame rate is drawn whole, clear of the clock icon of the length, at every position.
TEST_F(WindowTextsTest, TheOutputFrameRateStaysClearOfTheClockWhereverTheListIsScrolled) {
  QStringList clips;
  for (int i = 0; i < 5; ++i) clips << Clip("wide" + std::to_string(i) + ".mp4", "640x360", 25, 1);
  Load(clips);
  controller_->resourceManagementCollectionSelectItemAtIndex(0);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(AddTask(i));
  LTableView* table = controller_->taskProcessingTableView;
  QWidget* viewport = table->viewport();
  QCoreApplication::processEvents();
  ASSERT_TRUE(table->verticalScrollBar()->isVisible());
  int checked = 0;
  // A desktop's frame and edges leave the window a little less than the screen's 1280 points.
  QWidget* window = controller_->window();
  const QSize size = window->size();
  for (int step = 0; step < 8; ++step) {
    SCOPED_TRACE(step);
    if (step % 2 == 0) {
      window->resize(size.width() - 10 * step, size.height());
      QCoreApplication::processEvents();
    }
    const QImage picture = viewport->grab().toImage();
    for (int r = 0; r < controller_->taskListModel()->rowCount(); ++r) {
      const QModelIndex index = controller_->taskListModel()->index(r, 0);
      const QRect rowRect = table->visualRect(index);
      ZTVideoTaskView* row = controller_->taskRowDelegate()->rowView(index);
      const QLabel* rate = row->taskAfterFramerateLabel;
      const QRect label(rate->mapTo(row, QPoint()) + rowRect.topLeft(), rate->size());
      if (!viewport->rect().contains(label)) continue;
      // Columns of the label's line holding ink (anything off the box's colour, the commonest
      // there): the text, then a gap, then the clock.
      const int textEnd = label.left() + rate->fontMetrics().horizontalAdvance(rate->text());
      auto at = [&](int x, int y) {
        return picture.pixel(x * picture.devicePixelRatio(), y * picture.devicePixelRatio());
      };
      std::map<QRgb, int> counts;
      for (int x = label.left(); x < textEnd + 8; ++x)
        for (int y = label.top(); y <= label.bottom(); ++y) ++counts[at(x, y)];
      const QRgb box = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                         return a.second < b.second;
                       })->first;
      auto ink = [&](int x) {
        for (int y = label.top(); y <= label.bottom(); ++y) {
          const QRgb p = at(x, y);
          if (std::abs(qRed(p) - qRed(box)) + std::abs(qGreen(p) - qGreen(box)) + std::abs(qBlue(p) - qBlue(box)) > 60)
            return true;
        }
        return false;
      };
      bool drawn = false;
      for (int x = textEnd - 4; x < textEnd; ++x) drawn = drawn || ink(x);
      EXPECT_TRUE(drawn) << "row " << r << ": the end of \"" << rate->text().toStdString() << "\" is not drawn";
      for (int x = textEnd + 1; x < textEnd + 4; ++x)
        EXPECT_FALSE(ink(x)) << "row " << r << ": something is drawn on \"" << rate->text().toStdString() << "\" at " << x;
      ++checked;
    }
    Shot(("frame-rate-" + std::to_string(step)).c_str());
    const QPoint centre = viewport->rect().center();
    QWheelEvent wheel(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, -60), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCoreApplication::processEvents();
  }
  EXPECT_GT(checked, 8);
  window->resize(size);
}
