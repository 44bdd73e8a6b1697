// The right-hand column's panels: the media information on top, the six option panels stacked in
// their scroll area, and their refresh whenever the previewed file or task changes.

#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "MainWindow/MainViewController.h"
#include "options/ZTAudioDenoiseOpt.h"
#include "options/ZTColorEditorOpt.h"
#include "options/ZTFrameInsertionOpt.h"
#include "options/ZTHDROpt.h"
#include "options/ZTMediaInfoOpt.h"
#include "options/ZTSuperResolutionOpt.h"
#include "options/ZTVideoEditOpt.h"
#include "others/ZTZentiqDataWrapper.h"

namespace {

// Lays the panels out again when their background changes size (window resizes, the export
// area folding).
class BackgroundResizeWatcher : public QObject {
 public:
  BackgroundResizeWatcher(QObject* parent, std::function<void()> onResize)
      : QObject(parent), onResize_(std::move(onResize)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) onResize_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onResize_;
};

}  // namespace

MainViewController::OptionStack MainViewController::StackOptionPanels(const QSizeF& background,
                                                                      const std::vector<double>& heights) {
  OptionStack stack;
  double best = 0;
  for (double height : heights) best += height;
  const double width = std::max(0.0, background.width() - 6);
  stack.container = QSizeF(width, std::max(background.height(), best));
  double top = 0;
  for (double height : heights) {
    stack.frames.emplace_back(0, top, width, height);
    top += height;
  }
  return stack;
}

void MainViewController::buildRightSideTopArea() {
  if (videoInfoOpt_) return;
  videoInfoOpt_ = new ZTMediaInfoOpt(playerWrapper_, videoThumbInfoContaienrView);
  videoInfoOpt_->setObjectName(QStringLiteral("videoInfoOpt"));
  if (QLayout* layout = videoThumbInfoContaienrView->layout()) layout->addWidget(videoInfoOpt_);
}

void MainViewController::buildOptionPanels() {
  if (superResolutionOpt_) return;
  QWidget* box = videoPropertyContainerView;
  superResolutionOpt_ = new ZTSuperResolutionOpt(playerWrapper_, dataWrapper_->appConfigure(), nullptr, box);
  superResolutionOpt_->setObjectName(QStringLiteral("superResolutionOpt"));
  videoCropOpt_ = new ZTVideoEditOpt(playerWrapper_, box);
  videoCropOpt_->setObjectName(QStringLiteral("videoCropOpt"));
  colorEditOpt_ = new ZTColorEditorOpt(playerWrapper_, box);
  colorEditOpt_->setObjectName(QStringLiteral("colorEditOpt"));
  frameInsertOpt_ = new ZTFrameInsertionOpt(playerWrapper_, box);
  frameInsertOpt_->setObjectName(QStringLiteral("frameInsertOpt"));
  hdrOpt_ = new ZTHDROpt(playerWrapper_, box);
  hdrOpt_->setObjectName(QStringLiteral("hdrOpt"));
  // HDR output takes a codec of its own: the export settings show it at once, and without HDR
  // the codec chosen for SDR again.
  hdrOpt_->setSwitchedCallback([this] {
    buildExportOptionsWithDefaultConfigure(true);
    refershExportInfoLabel();
  });
  audioDenosizeOpt_ = new ZTAudioDenoiseOpt(playerWrapper_, box);
  audioDenosizeOpt_->setObjectName(QStringLiteral("audioDenosizeOpt"));
  for (ZTOptionBaseViewController* panel : stackedOptionPanels()) panel->show();
  videoPropertyBackgroundView->viewport()->installEventFilter(
      new BackgroundResizeWatcher(this, [this] { layoutRightSidePropertyArea(); }));
}

std::vector<ZTOptionBaseViewController*> MainViewController::stackedOptionPanels() const {
  std::vector<ZTOptionBaseViewController*> panels;
  for (ZTOptionBaseViewController* panel : std::initializer_list<ZTOptionBaseViewController*>{
           superResolutionOpt_, videoCropOpt_, colorEditOpt_, frameInsertOpt_, hdrOpt_, audioDenosizeOpt_})
    if (panel) panels.push_back(panel);
  return panels;
}

double MainViewController::getOptionBestHeight() const {
  double height = 0;
  for (ZTOptionBaseViewController* panel : stackedOptionPanels()) height += panel->viewHeight();
  return height;
}

void MainViewController::layoutRightSidePropertyArea() {
  if (!videoPropertyBackgroundView || layingOutOptions_) return;
  // The panels' own resizes below come back through the watcher.
  layingOutOptions_ = true;
  buildOptionPanels();
  superResolutionOpt_->layoutWithCoreMLOptions(true);
  std::vector<double> heights;
  const auto panels = stackedOptionPanels();
  for (ZTOptionBaseViewController* panel : panels) heights.push_back(panel->viewHeight());
  const OptionStack stack = StackOptionPanels(videoPropertyBackgroundView->viewport()->size(), heights);
  videoPropertyContainerView->resize(stack.container.toSize());
  for (size_t i = 0; i < panels.size(); ++i) panels[i]->setGeometry(stack.frames[i].toRect());
  layingOutOptions_ = false;
}

void MainViewController::refreshPropertyInfos() {
  for (ZTOptionBaseViewController* panel : std::initializer_list<ZTOptionBaseViewController*>{
           superResolutionOpt_, videoCropOpt_, frameInsertOpt_, audioDenosizeOpt_, hdrOpt_, colorEditOpt_})
    if (panel) panel->refreshOptionDatas();
  buildExportOptionsWithDefaultConfigure(true);
  refershExportInfoLabel();
}

void MainViewController::refreshInfosWhenSelectedResourceDidChange() {
  if (videoInfoOpt_) videoInfoOpt_->setWithSource(playerWrapper_ ? playerWrapper_->currentResource() : nullptr);
  refreshPropertyInfos();
  refreshPreviewViewPortInfo();
  refreshTaskSelection();
}
