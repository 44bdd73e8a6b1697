#include "Utilities/ZTMainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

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

}  // namespace
