#include "Utilities/ZTMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>
#include <QThread>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"

#include "dispatch/Dispatch.h"

namespace {

// A job that threw leaves the window as it was when it stopped: say so once for each kind of
// failure, after the job's pump has returned (a modal alert inside it would run later jobs first).
void ReportJobFailure(const std::string& what) {
  ZTLogPrint(3, __FILE__, __LINE__, "A main-queue job failed: %s", what.c_str());
  static QSet<QString> shown;
  const QString text = QString::fromStdString(what);
  if (shown.contains(text)) return;
  shown.insert(text);
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(
        app,
        [text] {
          ZTRunAlert(ZTLocalizedString("An operation failed."),
                     text + QStringLiteral("\n\n") + ZTLocalizedString("Details are in the log."),
                     ZTLocalizedString("OK"));
        },
        Qt::QueuedConnection);
  }
}

}  // namespace

MainQueue& ZTMainQueue() {
  static MainQueue& queue = [] () -> MainQueue& {
    static MainQueue made;
    made.SetFailureHandler(&ReportJobFailure);
    return made;
  }();
  return queue;
}

void ZTDispatchMainAsync(std::function<void()> job) {
  MainQueue& queue = ZTMainQueue();
  queue.Async(std::move(job));
  // One pump per post: a pump finding the queue emptied by an earlier one does nothing.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QMetaObject::invokeMethod(app, [] { ZTMainQueue().Pump(); }, Qt::QueuedConnection);
  }
}

namespace {

// The QApplication's thread when there is one: the queue itself takes the thread that first
// asked for it, which may be an engine thread posting before anything else did.
bool OnMainThread() {
  if (QCoreApplication* app = QCoreApplication::instance()) return QThread::currentThread() == app->thread();
  return ZTMainQueue().IsMainThread();
}

}  // namespace

void ZTRunOnMainThread(std::function<void()> job) {
  if (OnMainThread()) {
    ZTMainQueue().RunCaught(job);
    return;
  }
  ZTDispatchMainAsync(std::move(job));
}

size_t ZTPumpMainQueue() { return ZTMainQueue().Pump(); }

ZTNotificationCenter* ZTNotificationCenter::defaultCenter() {
  static ZTNotificationCenter* center = new ZTNotificationCenter();
  return center;
}

void ZTPostNotificationOnMainThread(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
  ZTRunOnMainThread(
      [name, object, userInfo] { emit ZTNotificationCenter::defaultCenter()->notificationPosted(name, object, userInfo); });
}
