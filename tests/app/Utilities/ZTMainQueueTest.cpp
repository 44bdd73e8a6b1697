#include "Utilities/ZTMainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <vector>

#include <stdexcept>

#include "Utilities/ZTUtilities.h"

namespace {

// Runs the main queue and the Qt events (the alert comes after the job's pump) for a while.
void Settle() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 100) {
    ZTPumpMainQueue();
    QCoreApplication::processEvents();
  }
}

TEST(ZTMainQueueTest, AJobThatThrowsIsToldOnceForEachKindOfFailureAndLaterJobsRun) {
  QStringList texts;
  ZTRunAlertHook previous = ZTSetRunAlertHook([&](const QString&, const QString& text, const QStringList&) {
    texts << text;
    return kZTAlertFirstButtonReturn;
  });
  int ran = 0;
  ZTDispatchMainAsync([] { throw std::runtime_error("catalogue missing"); });
  ZTDispatchMainAsync([&] { ++ran; });
  // The same failure again, run at once on the main thread: logged, not told twice.
  EXPECT_NO_THROW(ZTRunOnMainThread([] { throw std::runtime_error("catalogue missing"); }));
  Settle();
  ZTDispatchMainAsync([] { throw std::runtime_error("decoder gone"); });
  Settle();
  ZTSetRunAlertHook(previous);

  EXPECT_EQ(ran, 1);
  ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts[0].startsWith("catalogue missing")) << texts[0].toStdString();
  EXPECT_TRUE(texts[1].startsWith("decoder gone")) << texts[1].toStdString();
}

// A burst of posted jobs (a large load's reports) runs a slice at a time from the event loop: a
// timer due meanwhile fires between slices, long before the burst is done, and the jobs keep
// their order.
TEST(ZTMainQueueTest, ABurstOfJobsLeavesTheEventLoopRoomBetweenSlices) {
  constexpr int kJobs = 200;
  std::vector<int> order;
  for (int i = 0; i < kJobs; ++i) {
    ZTDispatchMainAsync([&order, i] {
      QElapsedTimer busy;
      busy.start();
      while (busy.elapsed() < 2) {
      }
      order.push_back(i);
    });
  }
  int ranBeforeTimer = -1;
  QTimer::singleShot(0, [&] { ranBeforeTimer = int(order.size()); });
  QElapsedTimer timer;
  timer.start();
  while ((ranBeforeTimer < 0 || int(order.size()) < kJobs) && timer.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(int(order.size()), kJobs);
  EXPECT_GE(ranBeforeTimer, 0);
  EXPECT_LT(ranBeforeTimer, kJobs / 2) << "the timer waited for most of the burst";
  for (int i = 0; i < kJobs; ++i) ASSERT_EQ(order[size_t(i)], i);
}

}  // namespace
