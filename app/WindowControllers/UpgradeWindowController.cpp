/*
 * Shows an update check in one of four looks: checking, newer version found, up to date, or
 * failed. showUpgradeWindow starts a thread that fetches through UPParser and queues its result
 * back to the window, where ShowResult puts it on screen. Each check has its own shared cancel
 * flag, set when the window closes, is shown again or is destroyed, so a dropped check cannot
 * change what is shown. StopReading has to run before reader_ is given a new thread.
 */
#include "WindowControllers/UpgradeWindowController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTOpenLink.h"
#include "Utilities/ZTUtilities.h"
#include "model_mgr/ZTUpdateInformation.h"
#include "others/UPParser.h"
#include "Utilities/ZTMainQueue.h"

// The application's version is the starting value; setRunningVersion replaces it for the checks
// that follow.
UpgradeWindowController::UpgradeWindowController(QWidget* parent)
    : ZTThemeWindowController(parent), runningVersion_(QCoreApplication::applicationVersion().toStdString()) {
  loadWindow();
}

UpgradeWindowController::~UpgradeWindowController() { StopReading(); }

void UpgradeWindowController::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  setObjectName(QStringLiteral("UpgradeWindowController"));
  setWindowTitle(ZTLocalizedString("Software Update"));
  resize(460, 320);
  auto* layout = new QVBoxLayout(this);
  titleLabel = new QLabel(this);
  titleLabel->setObjectName(QStringLiteral("upgradeTitleLabel"));
  titleLabel->setTextFormat(Qt::PlainText);
  QFont bold = titleLabel->font();
  bold.setBold(true);
  titleLabel->setFont(bold);
  messageLabel = new QLabel(this);
  messageLabel->setObjectName(QStringLiteral("upgradeMessageLabel"));
  messageLabel->setTextFormat(Qt::PlainText);
  messageLabel->setWordWrap(true);
  progressIndicator = new QProgressBar(this);
  progressIndicator->setObjectName(QStringLiteral("upgradeProgress"));
  // Equal limits of 0 make QProgressBar show a busy look, as there is no known amount of work to
  // measure against.
  progressIndicator->setRange(0, 0);
  progressIndicator->setTextVisible(false);
  notesView = new QTextBrowser(this);
  notesView->setObjectName(QStringLiteral("upgradeNotesView"));
  // The notes come from a server: shown as text, never as markup or links to follow.
  notesView->setOpenLinks(false);
  notesView->setAcceptRichText(false);
  downloadButton = new QPushButton(ZTLocalizedString("Download"), this);
  downloadButton->setObjectName(QStringLiteral("upgradeDownloadButton"));
  closeButton = new QPushButton(this);
  closeButton->setObjectName(QStringLiteral("upgradeCloseButton"));
  closeButton->setDefault(true);
  connect(closeButton, &QPushButton::clicked, this, &UpgradeWindowController::dismissController);
  connect(downloadButton, &QPushButton::clicked, this, [this] {
    // The window closes only if the link call returns true; otherwise it stays, and the button can
    // be pressed again.
    if (upgradeInfo_ && ZTOpenTrackedLinkClick(QString::fromStdString(upgradeInfo_->download), QStringLiteral("upgrade")))
      dismissController();
  });
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(downloadButton);
  buttons->addWidget(closeButton);
  layout->addWidget(titleLabel);
  layout->addWidget(messageLabel);
  layout->addWidget(progressIndicator);
  layout->addWidget(notesView, 1);
  layout->addStretch(0);
  layout->addLayout(buttons);
  // Has to come last, since ShowResult touches the widgets made above. It gives closeButton its
  // first caption and hides the progress bar, the notes and the download button.
  ShowResult(nullptr, QString());
}

// Dropping the former log here means that closing the window in the middle of a check leaves
// upgradeInfo() null, not with the result of an earlier check.
void UpgradeWindowController::ShowChecking() {
  checking_ = true;
  upgradeInfo_ = nullptr;
  titleLabel->setText(ZTLocalizedString("Checking for updates..."));
  messageLabel->clear();
  messageLabel->hide();
  progressIndicator->show();
  notesView->hide();
  downloadButton->hide();
  closeButton->setText(ZTLocalizedString("Cancel"));
}

// A null info means failure, and only then is the failure text used. Each branch sets both texts,
// the visibility of the notes and of the download button, and the close caption, so nothing is
// left over from an earlier look.
void UpgradeWindowController::ShowResult(const std::shared_ptr<UPParser>& info, const QString& failure) {
  checking_ = false;
  upgradeInfo_ = info;
  progressIndicator->hide();
  messageLabel->show();
  const QString running = QString::fromStdString(info ? info->runningVersion : runningVersion_);
  if (info && info->foundNewVerion()) {
    titleLabel->setText(ZTLocalizedString("A new version of Zentiq is available"));
    // Both values go into one arg call, which replaces the markers in a single pass: a "%2" inside
    // the version read from the log stays as it is.
    QString text = ZTLocalizedString("Zentiq %1 is available; you have %2.")
                       .arg(QString::fromStdString(info->version), running);
    if (!info->date.empty()) text += QLatin1Char(' ') + ZTLocalizedString("Released %1.").arg(QString::fromStdString(info->date));
    messageLabel->setText(text);
    QString notes;
    // Notes "A" and "B" become two bulleted lines; trimmed() then takes off the newline after the
    // last one.
    for (const std::string& note : info->notes) notes += QStringLiteral("\u2022 ") + QString::fromStdString(note) + QLatin1Char('\n');
    notesView->setPlainText(notes.trimmed());
    notesView->setVisible(!info->notes.empty());
    downloadButton->setVisible(!info->download.empty());
    closeButton->setText(ZTLocalizedString("Close"));
  } else if (info) {
    titleLabel->setText(ZTLocalizedString("Zentiq is up to date"));
    messageLabel->setText(ZTLocalizedString("Version %1 is the newest version.").arg(running));
    notesView->hide();
    downloadButton->hide();
    closeButton->setText(ZTLocalizedString("OK"));
  } else {
    titleLabel->setText(ZTLocalizedString("The update information could not be read."));
    messageLabel->setText(failure);
    notesView->hide();
    downloadButton->hide();
    closeButton->setText(ZTLocalizedString("OK"));
  }
}

// Stops a running check first, so that its result cannot replace the log given here. A null info
// shows the failure look with the text below.
int UpgradeWindowController::showUpgradeWindowNoProgress(std::shared_ptr<UPParser> info) {
  StopReading();
  ShowResult(info, ZTLocalizedString("No update information is known."));
  return showWindow();
}

int UpgradeWindowController::showUpgradeWindow() {
  StopReading();
  ShowChecking();
  // The thread holds a share of the flag because fetch gets only a raw pointer to it, which must
  // stay valid until fetch returns.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  cancel_ = cancel;
  // Addresses, version and limit are copied into the thread, so calling the setters during a check
  // neither races with it nor affects it.
  reader_ = std::thread([this, cancel, addresses = addresses_, running = runningVersion_, limit = timeLimit_] {
    std::string reason;
    std::shared_ptr<UPParser> info =
        UPParser::fetch(addresses, running, ZTFetchLimits::Within(limit, cancel.get()), &reason);
    // Delivered through this window's own events: the destructor joins this thread first.
    ZTInvokeQueued(this, [this, cancel, info, reason] {
      // A result may already be queued when its check is dropped. The pointer comparison refuses
      // one from an earlier check, the flag one whose window has closed.
      if (cancel != cancel_ || cancel->load()) return;
      ShowResult(info, QString::fromStdString(reason));
    });
  });
  return showWindow();
}

// Sets the flag without joining, so closing does not wait for the fetch to notice it. The join
// follows in StopReading, at the next showing or in the destructor.
void UpgradeWindowController::windowWillClose() {
  if (cancel_) cancel_->store(true);
  checking_ = false;
}

// The flag comes before the join, or the join could last as long as the fetch's time limit. The
// join itself is required: assigning to or destroying a std::thread that is still joinable ends
// the program.
void UpgradeWindowController::StopReading() {
  if (cancel_) cancel_->store(true);
  if (reader_.joinable()) reader_.join();
}
