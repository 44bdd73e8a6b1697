/*
 * Builds the load sheet and fills its log, while the caller does the loading and reports each
 * step. A run starts with startLoadingResource, goes on with addResource and setProgress, and ends
 * with loadResourceFinished. addResource records a failure in hasError_, and loadResourceFinished
 * reads it to decide whether the sheet closes itself or stays open with the log on view.
 */
#include "WindowControllers/ZTResMediaLoadProgressWC.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"

namespace {

// A path longer than any the system opens (PATH_MAX, 4096 bytes), one handed over by another
// program, is shown by its start and end: laid out whole as one line, a MiB of it held the window
// for minutes.
constexpr qsizetype kShownPathEnds = 2048;

QString ShownPath(const QString& path) {
  // The limit is the length of a shortened path, 2048 + 1 + 2048 = 4097, so a path is cut only
  // when that makes it shorter. One of 5000 characters loses the 904 in its middle.
  if (path.size() <= 2 * kShownPathEnds + 1) return path;
  qsizetype head = kShownPathEnds;
  qsizetype tail = path.size() - kShownPathEnds;
  // A cut must not fall inside a surrogate pair, or half a character would be shown. The head
  // gives up its last unit and the tail skips its first, so the split character is left out whole.
  if (path.at(head - 1).isHighSurrogate()) --head;
  if (path.at(tail).isLowSurrogate()) ++tail;
  return path.left(head) + QChar(0x2026) + path.mid(tail);
}

}  // namespace

ZTResMediaLoadProgressWC::ZTResMediaLoadProgressWC(QWidget* holder) : ZTThemeWindowController(holder) {
  holderWindow = holder;
  setWindowModality(Qt::WindowModal);
  // Inside this constructor the virtual windowDidLoad resolves to this class, so the log, bar and
  // button exist before any other method uses them.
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
  // setParent with new flags hides a widget, so it has to come before open().
  if (holderWindow) setParent(holderWindow->window(), windowFlags() | Qt::Sheet);
  setWindowModality(Qt::WindowModal);
  open();
}

void ZTResMediaLoadProgressWC::Append(const QString& text, const QColor& colour) {
  // This cursor is separate from the view's own, so appending leaves the user's selection alone.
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

// Clears what an earlier run left behind, so the same sheet can serve several loads.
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
  const QString shown = ShownPath(path);
  if (succeed) {
    Append(ZTLocalizedString("Loading file: %@").replace(QStringLiteral("%@"), shown), text);
  } else if (!failedReason.isEmpty()) {
    hasError_ = true;
    // Most reasons start with blanks of their own; the one that does not is not run into the comma.
    const QString comma = failedReason.front().isSpace() ? QStringLiteral(",") : QStringLiteral(", ");
    Append(ZTLocalizedString("Failed to load file: ") + shown + comma + failedReason,
           ZTThemeColor(QStringLiteral("CommonProgressIndicatorStateFailed"), ZTSystemRedColor()));
    // The list keeps the whole path; the shortened one is for display only.
    failedFiles_ << path;
  }
  Append(QStringLiteral("\n"), text);
  // Done after the insertion, because the scroll range grows with the text.
  logView->verticalScrollBar()->setValue(logView->verticalScrollBar()->maximum());
}

void ZTResMediaLoadProgressWC::loadResourceFinished() {
  setProgress(1);
  if (!hasError_) done(1);
  // After a failure the button reads OK but still runs cancelLoadAction, so the sheet then ends
  // with 0.
  cancelButton->setText(ZTLocalizedString("OK"));
}

void ZTResMediaLoadProgressWC::cancelLoadAction() {
  logView->clear();
  done(0);
}

void ZTResMediaLoadProgressWC::setProgress(double fraction) {
  // The bar counts in thousandths: 0.5 gives 500, and 1.2 is held at 1000.
  progressIndicator->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

QString ZTResMediaLoadProgressWC::logText() const { return logView->toPlainText(); }
