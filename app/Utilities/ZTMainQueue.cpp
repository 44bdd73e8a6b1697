#include "Utilities/ZTMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "dispatch/Dispatch.h"

MainQueue& ZTMainQueue() {
  static MainQueue queue;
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
    job();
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
