/*
 * Drives several small windows by calling their step, tick, drop and close methods directly, then
 * reads back label texts, hidden flags and recorded callbacks. Calling the ticks by hand makes
 * long waits exact and quick; only the end of the shutdown test lets a window's own clock run.
 * Several tests reuse one object for successive runs, so they also check that a new run clears
 * what the last one left behind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QUrl>

#include <atomic>

#include "WindowControllers/StepGuideViewController.h"
#include "WindowControllers/ZMInfereceProcessingVC.h"
#include "WindowControllers/ZTResMediaLoadProgressWC.h"
#include "WindowControllers/ZTShutdownWndCtler.h"
#include "WindowControllers/ZTStatusImageView.h"
#include "app/windows/WindowsTestSupport.h"

TEST(ZMInfereceProcessingVC, StepsShowTheirTextImageAndControls) {
  ZMInfereceProcessingVC vc;
  using Kind = ZTStatusImageView::Kind;
  // The flags tell whether the start button, the loading bar and the waiting timer are on. Steps 2
  // and 5 must look the same, and so must 7 and -1.
  struct Case {
    int64_t step;
    const char* text;
    Kind image;
    bool preview, bar, timer;
  } cases[] = {
      {0, "AI inference is required.", Kind::kNone, true, false, false},
      {1, "Loading AI Models...", Kind::kProgress, false, true, false},
      {2, "Inference Failed !", Kind::kFailure, true, false, false},
      {3, "Waiting for inference...", Kind::kProgress, false, false, true},
      {4, "Inference completed.", Kind::kResult, true, false, false},
      {5, "Inference Failed !", Kind::kFailure, true, false, false},
      {7, "Model download failed", Kind::kResult, true, false, false},
      {-1, "Model download failed", Kind::kResult, true, false, false},
  };
  // One panel goes through all the steps in turn, so each step must also undo what the one before
  // it showed.
  for (const Case& c : cases) {
    vc.updateProcessingStep(c.step);
    EXPECT_EQ(vc.currentInferenceStep(), c.step);
    EXPECT_EQ(vc.inferenceLoadModelLabel->text(), QString::fromUtf8(c.text)) << c.step;
    EXPECT_EQ(vc.inferenceLoadModelImageView->kind(), c.image) << c.step;
    // The panel is never shown, so isVisible() would be false for every child; isHidden() tells
    // whether the child itself was hidden.
    EXPECT_EQ(vc.inferenceLoadModelImageView->isHidden(), c.step == 0) << c.step;
    EXPECT_EQ(!vc.startInferenceButton->isHidden(), c.preview) << c.step;
    EXPECT_EQ(!vc.indicator->isHidden(), c.bar) << c.step;
    EXPECT_EQ(vc.isProcessingTimerRunning(), c.timer) << c.step;
    // Entering a step, even step 3, never shows the tip by itself; that takes ticks.
    EXPECT_TRUE(vc.slowInferenceTipButton->isHidden());
  }
}

TEST(ZMInfereceProcessingVC, DownloadProgressSlowTipAndStopping) {
  ZMInfereceProcessingVC vc;
  vc.updateProcessingStep(1);
  // The total comes before the current number: 3, 2 reads as "( 2/3 )".
  vc.updateLoadingModelProgress(100, 3, 2);
  EXPECT_EQ(vc.inferenceLoadModelLabel->text(), QStringLiteral("Downloading AI models ( 2/3 ) ..."));
  EXPECT_FALSE(vc.indicator->isHidden());
  EXPECT_EQ(vc.indicator->value(), 100);
  // Exactly 100 on file 2 of 3 left the bar visible; 100.5 on file 3 of 3 takes it away.
  vc.updateLoadingModelProgress(100.5, 3, 3);
  EXPECT_TRUE(vc.indicator->isHidden());

  // The tenth tick after step 3 shows the guide button; a step change hides it again.
  vc.setSlowInferenceGuideURL(QStringLiteral("https://example.invalid/guide"));
  vc.updateProcessingStep(3);
  // No event loop runs in this test, so the real timer cannot add ticks of its own and the count
  // is exactly 9.
  for (int i = 0; i < 9; ++i) vc.processingTimerAction();
  EXPECT_TRUE(vc.slowInferenceTipButton->isHidden());
  EXPECT_EQ(vc.timerCount(), 9);
  vc.updateProcessingStep(3);  // restarts the wait
  EXPECT_EQ(vc.timerCount(), 0);
  for (int i = 0; i < 10; ++i) vc.processingTimerAction();
  EXPECT_FALSE(vc.slowInferenceTipButton->isHidden());
  // The tenth tick also stops the timer.
  EXPECT_FALSE(vc.isProcessingTimerRunning());
  vc.updateProcessingStep(4);
  EXPECT_TRUE(vc.slowInferenceTipButton->isHidden());

  // Without a guide page the button never shows.
  vc.setSlowInferenceGuideURL(QString());
  vc.updateProcessingStep(3);
  for (int i = 0; i < 10; ++i) vc.processingTimerAction();
  EXPECT_TRUE(vc.slowInferenceTipButton->isHidden());

  // Cancelling shows only that a stop is under way: the start button stays hidden until the next
  // step change clears the cancelling label and image.
  vc.cancelButtonClicked();
  EXPECT_TRUE(vc.startInferenceButton->isHidden());
  EXPECT_FALSE(vc.cancelingInferenceLabel->isHidden());
  EXPECT_TRUE(vc.cancelingInferenceImageView->isAnimating());
  vc.updateProcessingStep(4);
  EXPECT_TRUE(vc.cancelingInferenceLabel->isHidden());
  EXPECT_TRUE(vc.cancelingInferenceImageView->isHidden());
  EXPECT_FALSE(vc.startInferenceButton->isHidden());
}

TEST(ZTResMediaLoadProgressWC, LogFailuresAndHowTheSheetEnds) {
  QWidget holder;
  holder.show();
  ZTResMediaLoadProgressWC sheet(&holder);
  // -1 is neither of the dialog's results (0 rejected, 1 accepted), so it means the sheet has not
  // ended.
  int result = -1;
  QObject::connect(&sheet, &QDialog::finished, [&](int r) { result = r; });

  sheet.beginSheet();
  sheet.startLoadingResource();
  sheet.addResource(QStringLiteral("/v/a.mp4"), true, QString());
  sheet.addResource(QStringLiteral("/v/<b>bold</b>.mp4"), false, QStringLiteral("<i>unsupported</i>"));
  sheet.addResource(QStringLiteral("/v/quiet.mp4"), false, QString());
  const QString log = sheet.logText();
  EXPECT_TRUE(log.startsWith(QStringLiteral("Starting to load files...\nLoading file: /v/a.mp4\n")));
  // Names and reasons stay text.
  EXPECT_TRUE(log.contains(QStringLiteral("Failed to load file: /v/<b>bold</b>.mp4, <i>unsupported</i>\n")));
  // A failure without a reason is silent: it is neither logged nor listed among the failed files.
  EXPECT_FALSE(log.contains(QStringLiteral("quiet")));
  EXPECT_EQ(sheet.failedFiles(), QStringList{QStringLiteral("/v/<b>bold</b>.mp4")});
  // A reason that brings its own blanks gets no more.
  sheet.addResource(QStringLiteral("/v/c.txt"), false, QStringLiteral("   Not a supported video file format."));
  // A plain reason is joined with a comma and a blank, as in ", <i>unsupported</i>"; this one gets
  // the comma alone and keeps its three blanks.
  EXPECT_TRUE(sheet.logText().contains(QStringLiteral("Failed to load file: /v/c.txt,   Not a supported video file format.\n")));
  // A path far past any the system opens, as another program may hand one over, is shown by its
  // ends; the sheet still names the whole path as failed.
  const QString huge = QStringLiteral("/v/head") + QString(200000, QLatin1Char('n')) + QStringLiteral("tail.mp4");
  sheet.addResource(huge, false, QStringLiteral("   The file no longer exists."));
  // value(0) gives an empty string when no line matches, so a missing line fails the checks below
  // instead of reading out of range.
  const QString hugeLine = sheet.logText().split(QLatin1Char('\n')).filter(QStringLiteral("/v/head")).value(0);
  EXPECT_TRUE(hugeLine.startsWith(QStringLiteral("Failed to load file: /v/headnnn"))) << hugeLine.left(80).toStdString();
  EXPECT_TRUE(hugeLine.endsWith(QStringLiteral("nnntail.mp4,   The file no longer exists."))) << hugeLine.right(80).toStdString();
  // The ellipsis character marks where the middle of the path was left out.
  EXPECT_TRUE(hugeLine.contains(QChar(0x2026)));
  EXPECT_LT(hugeLine.size(), 5000);
  EXPECT_EQ(sheet.failedFiles().back(), huge);
  sheet.loadResourceFinished();
  EXPECT_EQ(result, -1);  // a failure keeps the sheet open
  EXPECT_EQ(sheet.progressIndicator->value(), sheet.progressIndicator->maximum());
  EXPECT_EQ(sheet.cancelButton->text(), QStringLiteral("OK"));
  // The click ends the sheet as rejected (0) and clears the log.
  sheet.cancelButton->click();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(sheet.logText().isEmpty());

  // The same sheet runs again. The error of the first run must be gone, or the sheet would stay
  // open instead of ending by itself with 1, accepted.
  sheet.beginSheet();
  sheet.startLoadingResource();
  EXPECT_FALSE(sheet.hasError());
  sheet.addResource(QStringLiteral("/v/b.mp4"), true, QString());
  sheet.loadResourceFinished();
  EXPECT_EQ(result, 1);
}

TEST(StepGuideViewController, DropsHandOnLocalFilesOnly) {
  StepGuideViewController guide;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/v/a.mp4")), QUrl(QStringLiteral("https://example.invalid/x.mp4")),
                QUrl::fromLocalFile(QStringLiteral("/v/b c.mov"))});
  // The web address is skipped and the local paths keep their order.
  EXPECT_EQ(StepGuideViewController::LocalPaths(&mime), (QStringList{QStringLiteral("/v/a.mp4"), QStringLiteral("/v/b c.mov")}));
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.invalid/x.mp4"))});
  EXPECT_TRUE(StepGuideViewController::LocalPaths(&remote).isEmpty());

  QStringList got;
  int calls = 0;
  guide.setDragHandler([&](const QStringList& paths) {
    ++calls;
    got = paths;
  });
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // QWidget narrows event() to protected, while QObject declares it public; the cast makes the
  // virtual call possible from here.
  static_cast<QObject&>(guide).event(&drop);  // no drag manager offscreen
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got.size(), 2);
  QDropEvent nothing(QPointF(5, 5), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject&>(guide).event(&nothing);
  // A drop without local files does not reach the handler at all, not even with an empty list.
  EXPECT_EQ(calls, 1);
}

TEST(ZTShutdownWndCtler, CountsDownThenPowersOffOnceAndReportsARefusal) {
  RecordedAlerts alerts;
  ZTShutdownWndCtler window;
  // Called on a thread of the window's own.
  std::atomic<int> powerOffs{0};
  // The power-off callback reads this string by reference on the other thread, so the test changes
  // it only while no power-off is running.
  QString answer;
  // Waiting this way keeps the main event loop turning, for up to 5 s, until the window reports
  // the power-off as done.
  auto poweredOff = [&] { return QTest::qWaitFor([&] { return !window.isPoweringOff(); }, 5000); };
  window.setPowerOff([&] {
    ++powerOffs;
    return answer;
  });
  window.showAndStart();
  EXPECT_TRUE(window.isCounting());
  EXPECT_EQ(window.remainingSeconds(), 60);
  EXPECT_TRUE(window.messageLabel->text().contains(QStringLiteral("60 seconds")));
  // 59 ticks take the count from 60 to 1 without firing; the tick after them is the one that
  // powers off.
  for (int i = 0; i < 59; ++i) window.tick();
  EXPECT_EQ(powerOffs, 0);
  EXPECT_TRUE(window.messageLabel->text().contains(QStringLiteral("1 seconds")));
  window.tick();
  ASSERT_TRUE(poweredOff());
  EXPECT_EQ(powerOffs, 1);
  window.tick();  // the count-down is over: nothing more
  EXPECT_EQ(powerOffs, 1);
  EXPECT_TRUE(alerts.alerts.isEmpty());

  // Cancel stops it for good.
  window.showAndStart();
  for (int i = 0; i < 30; ++i) window.tick();
  window.cancelButton->click();
  EXPECT_FALSE(window.isCounting());
  // 30 ticks before and 40 after the cancel make 70, more than the 60 needed, so a cancel that
  // merely paused the count would be noticed.
  for (int i = 0; i < 40; ++i) window.tick();
  EXPECT_EQ(powerOffs, 1);

  // A refusal is shown.
  answer = QStringLiteral("Interactive authentication required.");
  window.showAndStart();
  for (int i = 0; i < 60; ++i) window.tick();
  ASSERT_TRUE(poweredOff());
  EXPECT_EQ(powerOffs, 2);
  // The alert gets a wait of its own, as it need not be there yet when isPoweringOff() turns
  // false.
  ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.alerts.size() == 1; }, 5000));
  EXPECT_EQ(alerts.alerts[0].informative, answer);
  EXPECT_EQ(alerts.alerts[0].buttons, QStringList{QStringLiteral("OK")});

  // The window's own clock runs the count-down out once.
  answer.clear();
  // The short interval lets 60 real ticks fit into the 5 s wait below; at one a second they would
  // not.
  window.setTickInterval(1);
  window.showAndStart();
  EXPECT_TRUE(QTest::qWaitFor([&] { return powerOffs == 3; }, 5000));
  // Leaves time for further ticks, so that a clock still running after the power-off could show
  // itself.
  QTest::qWait(20);
  EXPECT_EQ(powerOffs, 3);
  EXPECT_FALSE(window.isVisible());
}

namespace {
// Counts calls of the closing hook, so that a missing call and a doubled one both show.
struct CountingWindow : ZTThemeWindowController {
  int closings = 0;
  void windowWillClose() override { ++closings; }
};
}  // namespace

TEST(ZTThemeWindowController, EveryWayOutTellsTheWindowOnce) {
  CountingWindow window;
  window.loadWindow();
  EXPECT_EQ(window.palette().color(QPalette::Window),
            ZTThemeColor(QStringLiteral("PopupWindowBackgroundColor"), QColor(0x26, 0x26, 0x2A)));
  // The window is shown again before each way out, since each one leaves it closed. The count must
  // rise by exactly one every time: 1, 2, 3.
  window.show();
  window.close();  // the close control
  EXPECT_EQ(window.closings, 1);
  window.show();
  window.accept();
  EXPECT_EQ(window.closings, 2);
  window.show();
  window.dismissController();
  EXPECT_EQ(window.closings, 3);
}
