#pragma once
// Delivery to the main thread: the process's main queue (platform/dispatch) pumped by Qt's
// event loop, and the notifications the windows observe.
//
// Threads: ZTDispatchMainAsync, ZTRunOnMainThread and ZTPostNotificationOnMainThread from any
// thread; the main thread is the QApplication's. Jobs run there in the order posted, while the
// event loop runs (a slice of about 25 ms at a time, with the loop's input, timers and paint
// between slices) or when a test pumps the queue (all of it).

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class MainQueue;

// The process's main queue.
MainQueue& ZTMainQueue();
// Queues job for the main thread and asks Qt's event loop to pump the queue.
void ZTDispatchMainAsync(std::function<void()> job);
// Runs job at once on the main thread, else queues it as ZTDispatchMainAsync does.
void ZTRunOnMainThread(std::function<void()> job);
// Runs what is queued now (tests, and code that must see earlier posts first); main thread only.
size_t ZTPumpMainQueue();
// Queues job for the event loop of object's thread, as a queued QMetaObject::invokeMethod does,
// and drops it if object has gone by then; from any thread. For an object of the main thread the
// hand-over is one the thread sanitizer sees.
void ZTInvokeQueued(QObject* object, std::function<void()> job);

// Notifications by name, delivered on the main thread. object is the posting side's object
// (a QVariant holding, for instance, a std::shared_ptr of a node).
class ZTNotificationCenter : public QObject {
  Q_OBJECT

 public:
  static ZTNotificationCenter* defaultCenter();

 signals:
  void notificationPosted(const QString& name, const QVariant& object, const QVariantMap& userInfo);

 private:
  using QObject::QObject;
};

// Posts at once on the main thread, or queues the posting to the main queue from another thread.
void ZTPostNotificationOnMainThread(const QString& name, const QVariant& object, const QVariantMap& userInfo);
