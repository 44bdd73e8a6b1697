/*
 * Turns a step number into the look of the preview panel: its status text, icon, progress bar and
 * start button. updateProcessingStep is the centre and resets what the other methods change, such
 * as the download count, the "Stopping..." row and the slow-inference tip. Step 3 also starts a
 * one-second timer that offers the guide after about ten seconds of waiting. When the contents ask
 * for a new layout, the panel resizes itself and keeps its right edge in place.
 */
#include "WindowControllers/ZMInfereceProcessingVC.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTOpenLink.h"
#include "WindowControllers/ZTStatusImageView.h"
#include "WindowControllers/ZTThemeWindowController.h"
#include "custom-ui/LShadowRoundCornerColorView.h"

// Steps 2 and 5 share one text, and any number outside 0 to 5 reads as a failed model download.
QString ZMInferenceStepText(int64_t step) {
  switch (step) {
    case 0: return ZTLocalizedString("AI inference is required.");
    case 1: return ZTLocalizedString("Loading AI Models...");
    case 2:
    case 5: return ZTLocalizedString("Inference Failed !");
    case 3: return ZTLocalizedString("Waiting for inference...");
    case 4: return ZTLocalizedString("Inference completed.");
    default: return ZTLocalizedString("Model download failed");
  }
}

ZMInfereceProcessingVC::ZMInfereceProcessingVC(QWidget* parent) : QWidget(parent) {
  processingTimer_.setInterval(1000);
  connect(&processingTimer_, &QTimer::timeout, this, &ZMInfereceProcessingVC::processingTimerAction);
  viewDidLoad();
}

void ZMInfereceProcessingVC::viewDidLoad() {
  contentView = new LShadowRoundCornerColorView(this);
  contentView->setInsets(QMarginsF(0, 0, 1, 0));
  contentView->setBackgroundColor(ZTThemeColor(QStringLiteral("OptionMainBackground"), QColor(0x2B, 0x2B, 0x2E)));
  contentView->setInnerShadowColor(ZTThemeColor(QStringLiteral("CommonInnerShadowColor"), QColor(0, 0, 0, 128)));
  contentView->setInnerShadowPosition(1);
  contentView->setOuterShadowColor(ZTThemeColor(QStringLiteral("CommonOuterShadowColor"), QColor(0, 0, 0, 102)));
  contentView->setOuterShadowPosition(4);
  contentView->setCornerRadius(4);
  contentView->setCornerPosition(15);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(contentView);

  auto* column = new QVBoxLayout(contentView);
  auto* titleRow = new QHBoxLayout;
  inferenceIconView = new QLabel(contentView);
  inferenceTitleLabel = new QLabel(ZTLocalizedString("Generate Preview"), contentView);
  inferenceTitleLabel->setTextFormat(Qt::PlainText);
  titleRow->addStretch();
  titleRow->addWidget(inferenceIconView);
  titleRow->addSpacing(4);
  titleRow->addWidget(inferenceTitleLabel);
  titleRow->addStretch();
  column->addLayout(titleRow);

  auto* statusRow = new QHBoxLayout;
  inferenceLoadModelImageView = new ZTStatusImageView(contentView);
  inferenceLoadModelImageView->setFixedSize(18, 18);
  inferenceLoadModelLabel = new QLabel(contentView);
  inferenceLoadModelLabel->setTextFormat(Qt::PlainText);
  cancelingInferenceImageView = new ZTStatusImageView(contentView);
  cancelingInferenceImageView->setFixedSize(18, 18);
  cancelingInferenceLabel = new QLabel(ZTLocalizedString("Stopping..."), contentView);
  statusRow->addStretch();
  statusRow->addWidget(inferenceLoadModelImageView);
  statusRow->addWidget(inferenceLoadModelLabel);
  statusRow->addWidget(cancelingInferenceImageView);
  statusRow->addWidget(cancelingInferenceLabel);
  statusRow->addStretch();
  column->addLayout(statusRow);

  indicator = new QProgressBar(contentView);
  indicator->setRange(0, 100);
  indicator->setTextVisible(false);
  column->addWidget(indicator);

  inferenceRetryButton = new QPushButton(contentView);
  inferenceRetryButton->hide();
  startInferenceButton = new QPushButton(ZTLocalizedString("Preview"), contentView);
  QPalette palette = startInferenceButton->palette();
  palette.setColor(QPalette::Button, ZTThemeColor(QStringLiteral("ButtonColorOnNor"), QColor(0x3C, 0x5A, 0x8C)));
  palette.setColor(QPalette::ButtonText, ZTThemeColor(QStringLiteral("ButtonTitleColorNor"), Qt::white));
  startInferenceButton->setPalette(palette);
  column->addWidget(startInferenceButton, 0, Qt::AlignHCenter);

  slowInferenceTipButton = new QPushButton(ZTLocalizedString("Slow Inference | View Guide"), contentView);
  slowInferenceTipButton->setFlat(true);
  connect(slowInferenceTipButton, &QPushButton::clicked, this, &ZMInfereceProcessingVC::slowInferenceTipButtonAction);
  column->addWidget(slowInferenceTipButton, 0, Qt::AlignHCenter);

  autoPreviewButton = new QCheckBox(ZTLocalizedString("Auto Start Inference"), contentView);
  column->addWidget(autoPreviewButton, 0, Qt::AlignHCenter);

  cancelingInferenceLabel->hide();
  cancelingInferenceImageView->hide();
  slowInferenceTipButton->hide();
  // Sets the starting look once all widgets exist, as updateProcessingStep uses most of them
  // without a null check.
  updateProcessingStep(0);
}

// The base class handles the event first, so the layout is up to date when fitToContents asks for
// its size hint.
bool ZMInfereceProcessingVC::event(QEvent* event) {
  const bool done = QWidget::event(event);
  // A status of another length (the window may also set one of its own) asks for a new layout.
  if (event->type() == QEvent::LayoutRequest) fitToContents();
  return done;
}

// Runs again after its own changes, because a new wrap mode or minimum width asks for another
// layout. It settles since both the wrap mode and the geometry are set only when they differ.
// Without a parent the panel is a window of its own and its size is left alone.
void ZMInfereceProcessingVC::fitToContents() {
  if (!parentWidget()) return;
  // A failure's own words can be long: wider than this they wrap at this width rather than run out
  // of the preview. Shorter ones stay on one line (a wrapping label folds even short texts).
  constexpr int kWrapWidth = 360;
  QLabel* status = inferenceLoadModelLabel;
  // Measured as one unwrapped line, so the answer does not depend on the current wrap mode: a text
  // 400 pixels wide wraps, one of 360 does not.
  const bool wraps = QFontMetrics(status->font()).horizontalAdvance(status->text()) > kWrapWidth;
  if (status->wordWrap() != wraps) {
    status->setWordWrap(wraps);
    // The minimum width keeps a wrapping label from settling for a narrower, taller shape; 0 lifts
    // it again for short texts.
    status->setMinimumWidth(wraps ? kWrapWidth : 0);
  }
  const int width = sizeHint().width();
  // The height of wrapped text depends on the width it gets, so it is asked for at the chosen
  // width when the layout supports that.
  const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
  if (size() == QSize(width, height)) return;
  // The window places the tip by its right edge: it grows and shrinks on its left.
  setGeometry(x() + this->width() - width, y(), width, height);
}

// Safe to repeat with the same step, but that starts the bar, and in step 3 the waiting time, from
// zero again.
void ZMInfereceProcessingVC::updateProcessingStep(int64_t step) {
  step_ = step;
  slowInferenceTipButton->hide();
  cancelProcessingTimer();
  // Comes after the cancel above, which would otherwise stop the timer just started. Only the
  // waiting step is timed.
  if (step == 3) startProcessingTimer();
  cancelingInferenceLabel->hide();
  cancelingInferenceImageView->hide();
  cancelingInferenceImageView->setKind(ZTStatusImageView::Kind::kNone);
  indicator->setValue(0);

  ZTStatusImageView::Kind kind = ZTStatusImageView::Kind::kResult;
  if (step == 1 || step == 3) kind = ZTStatusImageView::Kind::kProgress;
  else if (step == 2 || step == 5) kind = ZTStatusImageView::Kind::kFailure;

  inferenceLoadModelLabel->setText(ZMInferenceStepText(step));
  inferenceLoadModelImageView->setVisible(step != 0);
  indicator->setVisible(step == 1);
  // Hidden while models load or inference is awaited, so a second start cannot be asked for; after
  // a failure or a completed run it is back.
  startInferenceButton->setVisible(step != 1 && step != 3);
  inferenceLoadModelImageView->setKind(step == 0 ? ZTStatusImageView::Kind::kNone : kind);
}

// Changes the text and the bar only: step_ keeps its value, and the next updateProcessingStep
// replaces both.
void ZMInfereceProcessingVC::updateLoadingModelProgress(double percent, int64_t totalCount, int64_t current) {
  // A translation has to keep the exact sequence "%@/%@", as it is replaced as a whole: current 1
  // of totalCount 3 gives "( 1/3 )".
  inferenceLoadModelLabel->setText(ZTLocalizedString("Downloading AI models ( %@/%@ ) ...")
                                       .replace(QStringLiteral("%@/%@"),
                                                QStringLiteral("%1/%2").arg(current).arg(totalCount)));
  if (indicator->isHidden()) indicator->show();
  // Limited to the bar's range and cut to a whole number: 42.9 shows 42, and -5 shows 0.
  indicator->setValue(static_cast<int>(std::min(100.0, std::max(0.0, percent))));
  // Exactly 100 leaves a full bar on show; only a value above 100 hides it.
  if (percent > 100) indicator->hide();
}

// Changes the display only; step_ and a running timer stay as they are. The "Stopping..." row
// remains until the next updateProcessingStep clears it.
void ZMInfereceProcessingVC::cancelButtonClicked() {
  startInferenceButton->hide();
  cancelingInferenceLabel->show();
  cancelingInferenceImageView->show();
  cancelingInferenceImageView->setKind(ZTStatusImageView::Kind::kProgress);
}

void ZMInfereceProcessingVC::setupCheckButtonImage() {
  // The box draws its own checked and unchecked look from its state.
  autoPreviewButton->update();
}

// The type makes no difference here: any value takes the panel back to step 0, with the timer
// stopped and the tip hidden.
void ZMInfereceProcessingVC::setDisplayType(int64_t) {
  updateProcessingStep(0);
  indicator->setValue(0);
}

void ZMInfereceProcessingVC::slowInferenceTipButtonAction() {
  if (!slowInferenceGuideURL_.isEmpty()) ZTOpenTrackedLinkClick(slowInferenceGuideURL_, QString());
}

// Starting a QTimer that is already running restarts its interval, so each call begins a full
// wait.
void ZMInfereceProcessingVC::startProcessingTimer() {
  timerCount_ = 0;
  processingTimer_.start();
  slowInferenceTipButton->hide();
}

void ZMInfereceProcessingVC::processingTimerAction() {
  // The first nine ticks raise the count from 0 to 9; the tenth finds 9 and shows the tip, about
  // ten seconds after the start. The timer is stopped there, so the tip is offered once per wait.
  if (timerCount_ >= 9) {
    cancelProcessingTimer();
    // Without a guide page there is nothing to open: the button stays away.
    slowInferenceTipButton->setVisible(!slowInferenceGuideURL_.isEmpty());
    return;
  }
  ++timerCount_;
}

// Also clears the count, so timerCount() is 0 whenever the timer has been stopped here.
void ZMInfereceProcessingVC::cancelProcessingTimer() {
  timerCount_ = 0;
  processingTimer_.stop();
}
