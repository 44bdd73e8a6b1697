// The preview's header, comparison modes, playback and trim controls, time bar and the player's
// reports.
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Base/CJsonConfigurations.h"
#include "Encoder/EncoderSelection.h"
#include "Encoder/IEncoderConfig.h"
#include "EnhanceTask/EnhanceTask.h"
#include "MainWindow/MainViewController.h"
#include "options/ZTHDROpt.h"
#include "options/ZTMediaInfoOpt.h"
#include "options/ZTSuperResolutionOpt.h"
#include "options/ZTVideoEditOpt.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTImageUtilities.h"
#include "Utilities/ZTUtilities.h"
#include "others/VEScaleController.h"
#include "others/VEUnprocessPreviewVC.h"
#include "others/ZEPreviewLayoutView.h"
#include "others/ZTResourceNode.h"
#include "others/ZTVideoTask.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

QString RateText(double fps) { return QString::asprintf("%.5g FPS", fps); }

// Calls back after each move or release of the pointer on the view it watches, once the view
// has handled it.
class PointerMoveWatcher : public QObject {
 public:
  PointerMoveWatcher(QObject* parent, std::function<void()> moved) : QObject(parent), moved_(std::move(moved)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)
      QTimer::singleShot(0, this, moved_);
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> moved_;
};

}  // namespace

QString MainViewController::SourceHeaderText(const QSizeF& size, double fps) {
  return ZTResolutionText(size.width(), size.height()) + QStringLiteral("   ") + RateText(fps);
}

QString MainViewController::ResultHeaderText(const QSizeF& size, double fps, bool hdr) {
  if (hdr) return QStringLiteral("HDR  ") + RateText(fps) + QStringLiteral("  ") + ZTResolutionText(size.width(), size.height());
  return RateText(fps) + QStringLiteral("   ") + ZTResolutionText(size.width(), size.height());
}

void MainViewController::buildPreviewControls(QWidget* previewArea, QVBoxLayout* previewLayout, QHBoxLayout* header) {
  beforeResolutionLabel = new QLabel(previewArea);
  afterResolutionLabel = new QLabel(previewArea);
  for (QLabel* label : {beforeResolutionLabel, afterResolutionLabel}) label->setTextFormat(Qt::PlainText);
  singlePreviewButton = new QPushButton(previewArea);
  doublePreviewButton = new QPushButton(previewArea);
  for (QPushButton* button : {singlePreviewButton, doublePreviewButton}) button->setCheckable(true);
  header->addWidget(beforeTitleLabel);
  header->addWidget(beforeResolutionLabel);
  header->addStretch(1);
  header->addWidget(singlePreviewButton);
  header->addWidget(doublePreviewButton);
  header->addStretch(1);
  header->addWidget(afterResolutionLabel);
  header->addSpacing(30);
  header->addWidget(afterTitleLabel);
  previewLayout->addLayout(header);
  previewLayout->addWidget(previewContainerView, 1);

  auto* bar = new QHBoxLayout();
  playButton = new QPushButton(previewArea);
  playButton->setCheckable(true);
  prevFrameButton = new QPushButton(QStringLiteral("<"), previewArea);
  nextFrameButton = new QPushButton(QStringLiteral(">"), previewArea);
  trimLButton = new QPushButton(QStringLiteral("["), previewArea);
  trimRButton = new QPushButton(QStringLiteral("]"), previewArea);
  trimProgressBar = new ZTProgressBar(previewArea);
  trimProgressBar->setMinimumHeight(28);
  bar->addWidget(prevFrameButton);
  bar->addWidget(playButton);
  bar->addWidget(nextFrameButton);
  bar->addWidget(trimLButton);
  bar->addWidget(trimProgressBar, 1);
  bar->addWidget(trimRButton);
  bar->addWidget(addTaskButton);
  previewLayout->addLayout(bar);

  connect(playButton, &QPushButton::clicked, this, [this] { mainCtrlPlayAction(); });
  connect(prevFrameButton, &QPushButton::clicked, this, [this] {
    ZTLogPrint(1, __FILE__, __LINE__, "Main player seek previous frame aciton.");
    handlePreviousFrame();
  });
  connect(nextFrameButton, &QPushButton::clicked, this, [this] {
    ZTLogPrint(1, __FILE__, __LINE__, "Main player seek next frame action.");
    handleNextFrame();
  });
  connect(trimLButton, &QPushButton::clicked, this, [this] { mainCtrlTrimLeftAction(); });
  connect(trimRButton, &QPushButton::clicked, this, [this] { mainCtrlTrimRightAction(); });
  connect(singlePreviewButton, &QPushButton::clicked, this, [this] { previewModeButtonAction(singlePreviewButton); });
  connect(doublePreviewButton, &QPushButton::clicked, this, [this] { previewModeButtonAction(doublePreviewButton); });
  connect(trimProgressBar, &ZTProgressBar::timeChange, this, &MainViewController::timeChange);
  connect(trimProgressBar, &ZTProgressBar::trimStartTimeChange, this, [this](qint64 time) {
    if (playerWrapper_) playerWrapper_->seekTo(static_cast<uint64_t>(std::max<qint64>(0, time)), false);
  });
  connect(trimProgressBar, &ZTProgressBar::trimStopTimeChange, this, [this](qint64 time) {
    if (playerWrapper_) playerWrapper_->seekTo(static_cast<uint64_t>(std::max<qint64>(0, time)), false);
  });
  connect(trimProgressBar, &ZTProgressBar::trimTimeChange, this, &MainViewController::trimTimeChange);
  connect(trimProgressBar, &ZTProgressBar::timeCtrlChangeEnd, this, &MainViewController::timeCtrlChangeEnd);
  setupPlayerControlSate(0);
}

void MainViewController::mainCtrlPlayAction() {
  if (!playerWrapper_) return;
  if (playButton->isChecked()) {
    ZTLogPrint(1, __FILE__, __LINE__, "Main player start playing.");
    playerWrapper_->play();
  } else {
    ZTLogPrint(1, __FILE__, __LINE__, "Main player pause playing.");
    playerWrapper_->pause();
  }
  setupPlayerControlSate(playButton->isChecked() ? 1 : 0);
}

void MainViewController::mainCtrlTrimLeftAction() {
  ZTLogPrint(1, __FILE__, __LINE__, "Main player trim left action.");
  trimProgressBar->setTrimStartTime(trimProgressBar->currTime());
  if (playerWrapper_ && playerWrapper_->currentTask())
    trimProgressBar->setHighlightRange(trimProgressBar->currTime(), trimProgressBar->highlightStop());
}

void MainViewController::mainCtrlTrimRightAction() {
  ZTLogPrint(1, __FILE__, __LINE__, "Main player trim right action.");
  trimProgressBar->setTrimStopTime(trimProgressBar->currTime());
  if (playerWrapper_ && playerWrapper_->currentTask())
    trimProgressBar->setHighlightRange(trimProgressBar->highlightStart(), trimProgressBar->currTime());
}

void MainViewController::previewModeButtonAction(QObject* sender) {
  if (!playerWrapper_) return;
  const int mode = sender == singlePreviewButton ? 0 : 1;
  playerWrapper_->setComparisonMode(mode);
  setupComparisonModeButtonImages();
  ZTLogPrint(1, __FILE__, __LINE__, "Update main player preview mode : %s", mode == 0 ? "Split Window" : "Two Window");
}

void MainViewController::handlePreviousFrame() {
  if (playerWrapper_) playerWrapper_->prevFrame();
}

void MainViewController::handleNextFrame() {
  if (playerWrapper_) playerWrapper_->nextFrame();
}

void MainViewController::setupPlayerControlSate(int state) {
  playButton->setChecked(state == 1);
  // Icon-only: the name goes to the tooltip and to accessibility.
  const QString name = state == 1 ? ZTLocalizedString("Pause") : ZTLocalizedString("Play");
  playButton->setToolTip(name);
  playButton->setAccessibleName(name);
  const QString base = state == 1 ? QStringLiteral("mainctrl_stop") : QStringLiteral("mainctrl_play");
  ZTSetButtonImages(playButton, base + QStringLiteral("_nor"), base + QStringLiteral("_hover"),
                    base + QStringLiteral("_down"), base + QStringLiteral("_dis"));
}

void MainViewController::setupComparisonModeButtonImages() {
  const int mode = playerWrapper_ ? playerWrapper_->getComparisonMode() : 0;
  const struct {
    QPushButton* button;
    const char* name;
    QString base;
    bool selected;
  } looks[] = {{singlePreviewButton, "Split Window", QStringLiteral("ZTPreviewSingle"), mode == 0},
               {doublePreviewButton, "Two Window", QStringLiteral("ZTPreviewDouble"), mode == 1}};
  for (const auto& look : looks) {
    look.button->setToolTip(ZTLocalizedString(look.name));
    look.button->setAccessibleName(ZTLocalizedString(look.name));
    if (look.selected) {
      const QString selected = look.base + QStringLiteral("Selected");
      ZTSetButtonImages(look.button, selected, selected, selected);
    } else {
      ZTSetButtonImages(look.button, look.base + QStringLiteral("Nor"), look.base + QStringLiteral("On"),
                        look.base + QStringLiteral("Down"));
    }
  }
  singlePreviewButton->setChecked(mode == 0);
  doublePreviewButton->setChecked(mode == 1);
}

void MainViewController::refreshProgressBarParamsWith(const std::shared_ptr<ZTResourceNode>& resource,
                                                      const ZTVideoTaskPtr& task) {
  const std::shared_ptr<ZTResourceNode> current = playerWrapper_ ? playerWrapper_->currentResource() : nullptr;
  auto reset = [this](qint64 duration) {
    trimProgressBar->setMinTime(0);
    trimProgressBar->setMaxTime(duration);
    trimProgressBar->setTrimStartTime(0);
    trimProgressBar->setTrimStopTime(duration);
  };
  if (task) {
    if (task->resource() != current && resource) reset(resource->duration());
    const ZTTaskTimeRange range = task->timeRange();
    trimProgressBar->setHighlightRange(static_cast<qint64>(range.location),
                                       static_cast<qint64>(range.location + range.length));
  } else if (resource) {
    if (resource != current) reset(resource->duration());
    trimProgressBar->setHighlightRange(-1, -1);
  } else {
    reset(100);
    trimProgressBar->setHighlightRange(-1, -1);
  }
}

void MainViewController::refreshPreviewViewHeaderInfo() {
  auto resource = playerWrapper_ ? playerWrapper_->currentResource() : nullptr;
  if (!resource) {
    beforeResolutionLabel->clear();
    afterResolutionLabel->clear();
    return;
  }
  // Sizes as the pictures are shown: a turned clip's source is as tall as its result.
  const QSizeF source = resource->displayResolution();
  beforeResolutionLabel->setText(SourceHeaderText(source, resource->framerate()));
  double rate = resource->framerate();
  if (playerWrapper_->isInterpolationEnabled() && !playerWrapper_->isInterpolationSlowMotionEnabled() &&
      playerWrapper_->interpolationFPS() >= 0.02)
    rate = playerWrapper_->interpolationFPS();
  QSizeF output = playerWrapper_->currentOutputSize();
  // The size the file is written at: an encoder with subsampled chroma cuts an odd last line. The
  // settings are the ones the task takes, as the export area picks them: the previewed task's own,
  // else the window's with the clip's HDR switch.
  std::shared_ptr<IEncoderConfig> config;
  if (ZTVideoTaskPtr task = playerWrapper_->currentTask(); task && playerWrapper_->currentApplyFromTask()) {
    if (auto engineTask = task->c_task()) config = engineTask->GetAttribute().encoderConfig;
  }
  if (!config) config = workingEncoderConfig(playerWrapper_->isHDREnabled());
  if (config) {
    const PairF written = EncodedPictureSize(*config, PairF(output.width(), output.height()));
    output = QSizeF(written.x.Value(), written.y.Value());
  }
  afterResolutionLabel->setText(ResultHeaderText(output, rate, playerWrapper_->isHDRPreviewEnabled()));
  const bool same = RateText(rate) == RateText(resource->framerate()) &&
                    ZTResolutionText(output.width(), output.height()) ==
                        ZTResolutionText(source.width(), source.height());
  QPalette palette = afterResolutionLabel->palette();
  palette.setColor(QPalette::WindowText, same ? QColor::fromRgbF(0.75, 0.75, 0.75) : ZTNamedColor(QStringLiteral("ApplicationThemeColorOrange")));
  afterResolutionLabel->setPalette(palette);
}

void MainViewController::refreshPreviewViewPortInfo() {
  if (videoInfoOpt_) videoInfoOpt_->refreshPlayerViewPort();
  if (scaleController_ && playerWrapper_) scaleController_->setPreviewScale(playerWrapper_->viewPortScale());
  refreshPreviewViewHeaderInfo();
  refreshPropertyInfos();
}

void MainViewController::notifyRfreshFPSAndResolution() {
  refreshPreviewViewHeaderInfo();
  if (superResolutionOpt_) superResolutionOpt_->refreshOptionDatas();
  // Super-resolution or interpolation switched: the HDR panel's tip tells what they cut.
  if (hdrOpt_) hdrOpt_->refreshSourceState();
}

void MainViewController::notifyEnterCropEditState(bool editing) {
  if (superResolutionOpt_) superResolutionOpt_->refreshOptionDatas();
  refreshPreviewViewHeaderInfo();
  // The frame is dragged on the preview itself: the crop panel's size follows each move.
  if (!cropDragWatcher_) {
    cropDragWatcher_ = new PointerMoveWatcher(this, [this] {
      if (videoCropOpt_ && playerWrapper_ && playerWrapper_->isInCropState()) videoCropOpt_->reloadCropInfos();
    });
  }
  for (QWidget* view : {previewContainerView->leftView(), previewContainerView->rightView()}) {
    if (!view) continue;
    if (editing) view->installEventFilter(cropDragWatcher_);
    else view->removeEventFilter(cropDragWatcher_);
  }
}

void MainViewController::displayInferenceStep(int step) {
  const char* name = step == 0 ? "Prepared" : step == 1 ? "Downloading Model" : step == 3 ? "Inferecing" : "Finished";
  ZTLogPrint(1, __FILE__, __LINE__, "%s", name);
  if (currentPlayingState_ == 0) {
    if (inferenceTipVC_) inferenceTipVC_->hide();
    return;
  }
  if (!inferenceTipVC_) {
    inferenceTipVC_ = new ZMInfereceProcessingVC(previewContainerView);
    inferenceTipVC_->setObjectName(QStringLiteral("inferenceTipVC"));
    connect(inferenceTipVC_->startInferenceButton, &QPushButton::clicked, this, [this] {
      if (playerWrapper_) playerWrapper_->processCurrentOperation();
    });
    connect(inferenceTipVC_->autoPreviewButton, &QAbstractButton::toggled, this, [this](bool on) {
      if (auto store = dataWrapper_->configure()) store->SetBool("AutomaticallyRender", on);
      ZTLogPrint(1, __FILE__, __LINE__, "%s `auto-preview` mode.", on ? "Enable" : "Disable");
    });
  }
  {
    const QSignalBlocker block(inferenceTipVC_->autoPreviewButton);
    inferenceTipVC_->autoPreviewButton->setChecked(automaticallyRender());
  }
  inferenceTipVC_->slowInferenceTipButton->hide();
  auto place = [this] {
    inferenceTipVC_->adjustSize();
    inferenceTipVC_->move(previewContainerView->width() - inferenceTipVC_->width() - 22, 37);
    inferenceTipVC_->show();
    inferenceTipVC_->raise();
  };
  if (step == 0) {
    place();
    inferenceTipVC_->updateProcessingStep(0);
  } else if (step == 4) {
    inferenceTipVC_->updateProcessingStep(4);
    QTimer::singleShot(250, inferenceTipVC_, [tip = inferenceTipVC_] { tip->hide(); });
  } else {
    if (!inferenceTipVC_->isVisible()) place();
    inferenceTipVC_->updateProcessingStep(step);
  }
}

void MainViewController::timeChange(qint64 time) {
  if (!resourceManagementCollectionCurrentSelectedIndex() || !playerWrapper_) return;
  playerWrapper_->seekTo(static_cast<uint64_t>(std::max<qint64>(0, time)), false);
  trimLButton->setEnabled(time < trimProgressBar->trimStopTime());
  trimRButton->setEnabled(trimProgressBar->trimStartTime() < time);
}

void MainViewController::trimTimeChange(qint64 start, qint64) {
  if (playerWrapper_) playerWrapper_->seekTo(static_cast<uint64_t>(std::max<qint64>(0, start)), false);
}

void MainViewController::timeCtrlChangeEnd() {
  if (playerWrapper_) playerWrapper_->seekTo(static_cast<uint64_t>(std::max<qint64>(0, trimProgressBar->currTime())), true);
}

void MainViewController::playerPlayback(int64_t time) {
  trimProgressBar->setCurrTime(time);
  trimLButton->setEnabled(time < trimProgressBar->trimStopTime());
  trimRButton->setEnabled(trimProgressBar->trimStartTime() < time);
}

void MainViewController::playerPlaybackState(int state) {
  currentPlayingState_ = state;
  if (state != 0) {
    if (playButton->isChecked()) setupPlayerControlSate(0);
    if (state == 3) {
      trimProgressBar->setCurrTime(0);
      if (playerWrapper_) playerWrapper_->seekTo(0, true);
    }
  } else if (!playButton->isChecked()) {
    setupPlayerControlSate(1);
  }
  if (playerWrapper_ && !playerWrapper_->isInCropState()) displayInferenceStep(state == 0 ? 4 : 0);
}

void MainViewController::playerInferenceStatus(int status, const QString& text) {
  if (status == 6) {
    if (inferenceTipVC_) inferenceTipVC_->hide();
    return;
  }
  if (playerWrapper_) trimProgressBar->setCurrTime(static_cast<qint64>(playerWrapper_->currentPlayerTime()));
  displayInferenceStep(status);
  refreshPropertyInfos();
  if (!text.isEmpty() && inferenceTipVC_) inferenceTipVC_->inferenceLoadModelLabel->setText(text);
}

void MainViewController::notifyResourceThumbnailDidChange(const std::shared_ptr<ZTResourceVideoNode>& node,
                                                         const QImage& image) {
  if (!node) return;
  node->setRotatedImage(image);
  resourceModel_->nodeChanged(node);
}

void MainViewController::notifyResourceAttributeModified() {
  // Once for the changes of one pass of the event loop (a batch reports a change per file).
  if (attributeReloadPending_) return;
  attributeReloadPending_ = true;
  QTimer::singleShot(0, this, [this] {
    attributeReloadPending_ = false;
    const auto index = resourceManagementCurrentPlayerResouceIndex();
    resourceModel_->reload();
    if (index) resourceManagementCollectionSelectItemAtIndex(*index);
  });
}

QPoint MainViewController::UnprocessedTipOrigin(double pointFraction, double previewWidth, double tipWidth) {
  const double xs = pointFraction * previewWidth;
  const double room = 2 * (previewWidth - xs);
  double x = tipWidth > room ? previewWidth - room : xs - tipWidth / 2;
  // Near the right edge the split line leaves less than the tip's width: it moves left to stay whole.
  x = std::max(0.0, std::min(x, previewWidth - tipWidth));
  return QPoint(static_cast<int>(x), 42);
}

void MainViewController::notifyDisplayPlayerUnprocssedTip(bool show, QPointF position) {
  if (!show || !playerWrapper_ || playerWrapper_->curState() != 0) {
    if (unprocessVC_) unprocessVC_->hide();
    return;
  }
  if (!unprocessVC_) unprocessVC_ = new VEUnprocessPreviewVC(previewContainerView);
  unprocessVC_->adjustSize();
  if (playerWrapper_->getComparisonMode() == 1 && previewContainerView->rightView()) {
    QWidget* right = previewContainerView->rightView();
    unprocessVC_->setParent(right);
    unprocessVC_->move((right->width() - unprocessVC_->width()) / 2, (right->height() - unprocessVC_->height()) / 2);
  } else {
    unprocessVC_->setParent(previewContainerView);
    unprocessVC_->move(UnprocessedTipOrigin(position.x(), previewContainerView->width(), unprocessVC_->width()));
    if (scaleController_) scaleController_->raise();
  }
  unprocessVC_->show();
}
