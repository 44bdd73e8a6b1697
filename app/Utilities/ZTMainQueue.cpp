#include "Utilities/ZTMainQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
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

// Receives the pump's event on the main thread. An event of Qt's own type and no content: a
// functor posted from an engine thread would be written there and read here across Qt's queue,
// a hand-over ThreadSanitizer cannot see; this one is told to it.
class PumpTarget : public QObject {
 public:
  static QEvent::Type Type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  bool event(QEvent* event) override {
    RaceDetectorTakeOver(this);
    if (event->type() != Type()) return QObject::event(event);
    PumpSlice();
    return true;
  }
};

// Made on first use by whichever thread posts first, then moved to the application's thread;
// kept for the process (the main thread outlives any one application).
PumpTarget* PumpTargetFor(QCoreApplication* app) {
  static std::mutex mutex;
  static PumpTarget* target = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (!target) {
    target = new PumpTarget();
    target->moveToThread(app->thread());
  }
  return target;
}

void PostPump() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || g_pumpPostedTo.exchange(app) == app) return;
  PumpTarget* target = PumpTargetFor(app);
  RaceDetectorHandOver(target);
  QCoreApplication::postEvent(target, new QEvent(PumpTarget::Type()));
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

ZTNotificationCenter* ZTNotificationCenter::defaultCenter() {
  static ZTNotificationCenter* center = new ZTNotificationCenter();
  return center;
}

void ZTPostNotificationOnMainThread(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
  ZTRunOnMainThread(
      [name, object, userInfo] { emit ZTNotificationCenter::defaultCenter()->notificationPosted(name, object, userInfo); });
}
