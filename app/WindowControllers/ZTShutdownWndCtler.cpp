/*
 * Counts down on a timer and, at zero, runs the power-off function on a thread of its own. Both
 * ways of showing the window go through startCountdown, and tick does the counting until it
 * reaches zero or the window closes. The worker touches the window's state only through the atomic
 * poweringOff_; a refusal is queued back to the window, where powerOffRefused shows it.
 */
#include "WindowControllers/ZTShutdownWndCtler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"

ZTShutdownWndCtler::ZTShutdownWndCtler(QWidget* parent)
    : ZTThemeWindowController(parent), powerOff_(&ZTShutdownWndCtler::LogindPowerOff) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &ZTShutdownWndCtler::tick);
  loadWindow();
}

ZTShutdownWndCtler::~ZTShutdownWndCtler() {
  // Destroying a std::thread that is still joinable ends the program, and the worker also uses
  // this object, so it must finish first.
  if (powerOffThread_.joinable()) powerOffThread_.join();
}

void ZTShutdownWndCtler::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  setWindowTitle(ZTLocalizedString("Shut Down"));
  auto* layout = new QVBoxLayout(this);
  messageLabel = new QLabel(this);
  messageLabel->setTextFormat(Qt::PlainText);
  messageLabel->setWordWrap(true);
  cancelButton = new QPushButton(ZTLocalizedString("Cancel"), this);
  connect(cancelButton, &QPushButton::clicked, this, &ZTShutdownWndCtler::cancelAction);
  layout->addWidget(messageLabel);
  layout->addWidget(cancelButton, 0, Qt::AlignRight);
  // Needs messageLabel, so it runs after the label is made.
  UpdateMessage();
}

void ZTShutdownWndCtler::UpdateMessage() {
  messageLabel->setText(ZTLocalizedString("All tasks are completed. The computer will shut down in %d seconds.")
                            .replace(QStringLiteral("%d"), QString::number(remaining_)));
}

void ZTShutdownWndCtler::showAndStart() {
  startCountdown();
  show();
  raise();
}

int ZTShutdownWndCtler::showWindow() {
  startCountdown();
  return ZTThemeWindowController::showWindow();
}

void ZTShutdownWndCtler::startCountdown() {
  remaining_ = kCountdownSeconds;
  UpdateMessage();
  // Starting a running QTimer restarts it, so the first second is a full one.
  timer_.start();
}

void ZTShutdownWndCtler::cancelAction() {
  timer_.stop();
  close();
}

void ZTShutdownWndCtler::windowWillClose() { timer_.stop(); }

void ZTShutdownWndCtler::tick() {
  // A tick that arrives after the timer was stopped changes nothing.
  if (!timer_.isActive() || remaining_ <= 0) return;
  --remaining_;
  UpdateMessage();
  if (remaining_ > 0) return;
  // hide() does not pass through done(), so windowWillClose will not stop the timer here. Hiding
  // also ends exec() when the window was run modally.
  timer_.stop();
  hide();
  // Calling an empty std::function would throw, so this case is reported as a refusal.
  if (!powerOff_) {
    powerOffRefused(ZTLocalizedString("No way to power off."));
    return;
  }
  // The call may wait long for logind (and polkit): the window keeps answering meanwhile.
  if (powerOffThread_.joinable()) powerOffThread_.join();
  // Set before the thread starts; set afterwards, it could overwrite the false of a worker that
  // had already finished. The worker holds its own copy of the function, so setPowerOff cannot
  // change a call under way.
  poweringOff_ = true;
  powerOffThread_ = std::thread([this, powerOff = powerOff_] {
    const QString refusal = powerOff();
    // Dropped with the window when it goes first (its destructor joins this thread).
    if (!refusal.isEmpty())
      ZTInvokeQueued(this, [this, refusal] { powerOffRefused(refusal); });
    poweringOff_ = false;
  });
}

void ZTShutdownWndCtler::powerOffRefused(const QString& refusal) {
  ZTLogPrint(3, __FILE__, __LINE__, "power-off refused: %s", refusal.toUtf8().constData());
  ZTRunAlertButtons(ZTLocalizedString("The computer could not be shut down."), refusal, {ZTLocalizedString("OK")});
}

QString ZTShutdownWndCtler::LogindPowerOff() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return ZTLocalizedString("The system bus is not available.");
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
  call << true;
  const QDBusMessage reply = bus.call(call, QDBus::Block, 25000);
  // An empty answer means success, so an error without a message is reported by its name. A call
  // that times out also arrives here as an error.
  if (reply.type() == QDBusMessage::ErrorMessage) return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
  return QString();
}
