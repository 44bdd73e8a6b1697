#include "Utilities/ZTMainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>

#include "Base/RaceDetectorHandOver.h"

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

namespace {

// How long one pump from the event loop runs jobs before the loop's own events (input, paint,
// timers) get their turn: a load's thousands of reports then never freeze the window.
constexpr std::chrono::milliseconds kPumpSlice(25);

// The application a pump is posted to and has not started in: one at a time, so each slice is
// followed by the loop's other events. An application that went with its pump unrun is not
// waited on.
std::atomic<QCoreApplication*> g_pumpPostedTo{nullptr};

void PostPump();

void PumpSlice() {
  g_pumpPostedTo = nullptr;
  ZTMainQueue().PumpFor(kPumpSlice);
  if (!ZTMainQueue().Empty()) PostPump();
}

#ifdef ZENTIQ_RACE_DETECTOR
// Application-wide event filters (the tooltip controller's, the GL view's) read every event before
// its receiver does: the relay's events are taken over where Qt starts to deliver each one, on the
// hook Qt calls first. Installed as the application is made, before any thread posts.
bool TakeOverAtDelivery(void** data) {
  RaceDetectorTakeOver(data[1]);
  return false;
}
void TakeOverEventsAtDelivery() { QInternal::registerCallback(QInternal::EventNotifyCallback, &TakeOverAtDelivery); }
Q_COREAPP_STARTUP_FUNCTION(TakeOverEventsAtDelivery)
#endif

// Receives the pump's event and queued jobs on the main thread. Qt's queue hands an event over
// in code ThreadSanitizer cannot see, so a functor Qt posts from an engine thread is written there
// and read here unordered; these events are handed over to it explicitly, and read only after.
class MainThreadRelay : public QObject {
 public:
  static QEvent::Type PumpType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  static QEvent::Type JobType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  struct Job : QEvent {
    Job(QObject* object, std::function<void()> job) : QEvent(JobType()), object(object), job(std::move(job)) {}
    QPointer<QObject> object;
    std::function<void()> job;
  };

  // Made on first use by whichever thread posts first, then moved to the application's thread;
  // kept for the process (the main thread outlives any one application).
  static MainThreadRelay* For(QCoreApplication* app) {
    static std::mutex mutex;
    static MainThreadRelay* relay = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!relay) {
      relay = new MainThreadRelay();
      relay->moveToThread(app->thread());
    }
    return relay;
  }
  void Post(QEvent* event) {
    RaceDetectorHandOver(event);
    QCoreApplication::postEvent(this, event);
  }
  bool event(QEvent* event) override {
    RaceDetectorTakeOver(event);
    if (event->type() == PumpType()) {
      PumpSlice();
      return true;
    }
    if (event->type() == JobType()) {
      auto* job = static_cast<Job*>(event);
      if (job->object) job->job();
      return true;
    }
    return QObject::event(event);
  }
};

void PostPump() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || g_pumpPostedTo.exchange(app) == app) return;
  MainThreadRelay::For(app)->Post(new QEvent(MainThreadRelay::PumpType()));
}

}  // namespace

void ZTDispatchMainAsync(std::function<void()> job) {
  ZTMainQueue().Async(std::move(job));
  PostPump();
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

void ZTInvokeQueued(QObject* object, std::function<void()> job) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!object || !app) return;
  if (object->thread() != app->thread()) {
    QMetaObject::invokeMethod(object, std::move(job), Qt::QueuedConnection);
    return;
  }
  MainThreadRelay::For(app)->Post(new MainThreadRelay::Job(object, std::move(job)));
}

ZTNotificationCenter* ZTNotificationCenter::defaultCenter() {
  static ZTNotificationCenter* center = new ZTNotificationCenter();
  return center;
}

void ZTPostNotificationOnMainThread(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
  ZTRunOnMainThread(
      [name, object, userInfo] { emit ZTNotificationCenter::defaultCenter()->notificationPosted(name, object, userInfo); });
}
