#include "WindowControllers/ZTResMediaLoadProgressWC.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"

ZTResMediaLoadProgressWC::ZTResMediaLoadProgressWC(QWidget* holder) : ZTThemeWindowController(holder) {
  holderWindow = holder;
  setWindowModality(Qt::WindowModal);
  loadWindow();
}

void ZTResMediaLoadProgressWC::windowDidLoad() {
  ZTThemeWindowController::windowDidLoad();
  setWindowTitle(QString());
  auto* layout = new QVBoxLayout(this);
  titleLabel = new QLabel(ZTLocalizedString("Loading Files"), this);
  logView = new QTextEdit(this);
  logView->setReadOnly(true);
  logView->setAcceptRichText(false);
  progressIndicator = new QProgressBar(this);
  progressIndicator->setRange(0, 1000);
  progressIndicator->setTextVisible(false);
  cancelButton = new QPushButton(ZTLocalizedString("Cancel"), this);
  connect(cancelButton, &QPushButton::clicked, this, &ZTResMediaLoadProgressWC::cancelLoadAction);
  layout->addWidget(titleLabel);
  layout->addWidget(logView, 1);
  layout->addWidget(progressIndicator);
  layout->addWidget(cancelButton, 0, Qt::AlignRight);
  resize(480, 300);
}

void ZTResMediaLoadProgressWC::beginSheet() {
  loadWindow();
  if (holderWindow) setParent(holderWindow->window(), windowFlags() | Qt::Sheet);
  setWindowModality(Qt::WindowModal);
  open();
}

void ZTResMediaLoadProgressWC::Append(const QString& text, const QColor& colour) {
  QTextCursor cursor(logView->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(colour);
  QFont font = logView->font();
  font.setPointSize(13);
  format.setFont(font);
  // insertText never reads markup: file names and reasons stay text.
  cursor.insertText(text, format);
}

void ZTResMediaLoadProgressWC::startLoadingResource() {
  logView->clear();
  Append(ZTLocalizedString("Starting to load files...") + QLatin1Char('\n'),
         ZTThemeColor(QStringLiteral("PreferenceTextFieldFG"), QColor(0xE6, 0xE6, 0xEA)));
  failedFiles_.clear();
  hasError_ = false;
  cancelButton->setText(ZTLocalizedString("Cancel"));
  setProgress(0);
}

void ZTResMediaLoadProgressWC::addResource(const QString& path, bool succeed, const QString& failedReason) {
  const QColor text = ZTThemeColor(QStringLiteral("PreferenceTextFieldFG"), QColor(0xE6, 0xE6, 0xEA));
  if (succeed) {
    Append(ZTLocalizedString("Loading file: %@").replace(QStringLiteral("%@"), path), text);
  } else if (!failedReason.isEmpty()) {
    hasError_ = true;
    Append(ZTLocalizedString("Failed to load file: ") + path + QLatin1Char(',') + failedReason,
           ZTThemeColor(QStringLiteral("CommonProgressIndicatorStateFailed"), ZTSystemRedColor()));
    failedFiles_ << path;
  }
  Append(QStringLiteral("\n"), text);
  logView->verticalScrollBar()->setValue(logView->verticalScrollBar()->maximum());
}

void ZTResMediaLoadProgressWC::loadResourceFinished() {
  setProgress(1);
  if (!hasError_) done(1);
  cancelButton->setText(ZTLocalizedString("OK"));
}

void ZTResMediaLoadProgressWC::cancelLoadAction() {
  logView->clear();
  done(0);
}

void ZTResMediaLoadProgressWC::setProgress(double fraction) {
  progressIndicator->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

QString ZTResMediaLoadProgressWC::logText() const { return logView->toPlainText(); }
