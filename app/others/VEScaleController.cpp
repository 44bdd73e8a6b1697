/*
 * Shows the preview scale as a percentage and lets the user change it through a pop-up or a double
 * click. The scale is held twice: previewScale_ is what the label shows, and the slider holds a
 * copy that is refreshed each time the pop-up opens. In the pop-up, input runs the other way: a
 * button or a drag moves the slider, its rounded and clamped value becomes previewScale_, and then
 * the host's handler is called. Code that moves the slider itself blocks the slider's signals, so
 * that one change is not reported twice or sent back by mistake.
 */
#include "others/VEScaleController.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "Utilities/ZTAssets.h"
#include "custom-ui/MouseOverButton.h"

namespace {

constexpr int kSliderSteps = 100;  // slider units per 1.0 of scale
constexpr double kMaximumScale = 2.0;

MouseOverButton* MakeButton(const QString& title, QWidget* parent) {
  auto* button = new MouseOverButton(parent);
  button->setTitle(title);
  button->setMinimumSize(44, 22);
  return button;
}

}  // namespace

// ---- ZTPreviewScalePopoverController ----------------------------------------------------------

ZTPreviewScalePopoverController::ZTPreviewScalePopoverController(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* sliderRow = new QHBoxLayout();
  scaleDownBtn_ = MakeButton(QStringLiteral("-"), this);
  scaleSlider_ = new QSlider(Qt::Horizontal, this);
  // The range is 0 to 200, since 2.0 × 100 = 200.
  scaleSlider_->setRange(0, static_cast<int>(kMaximumScale * kSliderSteps));
  scaleUpBtn_ = MakeButton(QStringLiteral("+"), this);
  sliderRow->addWidget(scaleDownBtn_);
  sliderRow->addWidget(scaleSlider_);
  sliderRow->addWidget(scaleUpBtn_);
  layout->addLayout(sliderRow);
  auto* presets = new QHBoxLayout();
  scaleFitBtn_ = MakeButton(ZTLocalizedString("Fit"), this);
  scale05Btn_ = MakeButton(QStringLiteral("50%"), this);
  scale10Btn_ = MakeButton(QStringLiteral("100%"), this);
  scale15Btn_ = MakeButton(QStringLiteral("150%"), this);
  scale20Btn_ = MakeButton(QStringLiteral("200%"), this);
  for (MouseOverButton* button : {scaleFitBtn_, scale05Btn_, scale10Btn_, scale15Btn_, scale20Btn_}) {
    presets->addWidget(button);
  }
  layout->addLayout(presets);
  // The percentage buttons start out grey. Fit keeps the title given above, because it takes no
  // part in the highlighting.
  resetAllButtonNorColors();
}

double ZTPreviewScalePopoverController::sliderScale() const {
  return static_cast<double>(scaleSlider_->value()) / kSliderSteps;
}

// Rounds instead of truncating: 0.29 × 100 comes out just below 29 in floating point and a plain
// cast would give 28. A scale of 2.1 becomes 210, which the slider holds at 200.
void ZTPreviewScalePopoverController::setSliderScale(double scale) {
  scaleSlider_->setValue(static_cast<int>(std::lround(scale * kSliderSteps)));
}

void ZTPreviewScalePopoverController::resetAllButtonNorColors() {
  const QColor grey = ZTNamedColor(QStringLiteral("808080"));
  scale05Btn_->setupTitle(QStringLiteral("50%"), grey);
  scale10Btn_->setupTitle(QStringLiteral("100%"), grey);
  scale15Btn_->setupTitle(QStringLiteral("150%"), grey);
  scale20Btn_->setupTitle(QStringLiteral("200%"), grey);
}

void ZTPreviewScalePopoverController::viewDidAppear() {
  // window() is the top-level window around this widget, which is the pop-up frame once the
  // content sits in it.
  if (QWidget* popover = window()) {
    popover->raise();
    popover->activateWindow();
  }
}

// ---- VEScaleController ------------------------------------------------------------------------

VEScaleController::VEScaleController(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VEScaleController"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 2, 2);
  scaleLabel_ = new QLabel(this);
  scalePulldownBtn_ = new MouseOverButton(this);
  scalePulldownBtn_->setupTitle(QStringLiteral("\u25BE"), QColor(Qt::white));
  // Light text on a dark ground of its own (paintEvent): the control lies over the picture, which
  // may be bright or dark anywhere.
  QPalette palette = scaleLabel_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  scaleLabel_->setPalette(palette);
  layout->addWidget(scaleLabel_);
  layout->addWidget(scalePulldownBtn_);
  // The arrow opens the pop-up at once; only a press on the control itself waits for the timer.
  connect(scalePulldownBtn_, &QAbstractButton::clicked, this, [this] { pullDownScalePopup(scalePulldownBtn_); });
  // Single shot, so one press opens the pop-up once; starting it again while it runs begins the
  // wait anew.
  showTimer_.setSingleShot(true);
  showTimer_.setInterval(300);
  connect(&showTimer_, &QTimer::timeout, this, &VEScaleController::showPopoverAction);
  // Needs scaleLabel_ to exist already. The pop-up does not exist yet, which is fine because only
  // the label and previewScale_ are touched.
  setPreviewScale(1.0);
  viewDidLoad();
}

// The pop-up frame has no parent, so Qt would not delete it along with this widget. Deleting it
// also deletes popoverController_, its child.
VEScaleController::~VEScaleController() { delete clickPopover_; }

void VEScaleController::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 170));
  painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

void VEScaleController::viewDidLoad() {
  // A pop-up window closes when the user clicks outside it, as a transient pop-over does.
  clickPopover_ = new QFrame(nullptr, Qt::Popup);
  clickPopover_->setFrameShape(QFrame::StyledPanel);
  // Must come after the frame is made, because the content and its layout take the frame as their
  // parent.
  connectPopoverControllerActions();
}

void VEScaleController::connectPopoverControllerActions() {
  popoverController_ = new ZTPreviewScalePopoverController(clickPopover_);
  auto* layout = new QVBoxLayout(clickPopover_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(popoverController_);
  ZTPreviewScalePopoverController* content = popoverController_;
  for (MouseOverButton* button : {content->scaleDownBtn(), content->scaleUpBtn(), content->scale_fit_btn(),
                                  content->scale_0_5_btn(), content->scale_1_0_btn(), content->scale_1_5_btn(),
                                  content->scale_2_0_btn()}) {
    // The button is captured by value, as the loop variable is gone by the time of a click.
    connect(button, &QAbstractButton::clicked, this, [this, button] { popoverControllerButtonAction(button); });
  }
  connect(content->scaleSlider(), &QSlider::valueChanged, this,
          [this, content] { popoverControllerSliderAction(content->scaleSlider()); });
}

void VEScaleController::setPreviewScale(double scale) {
  // Kept unrounded, unlike the slider's copy: 0.333 shows as 33% but previewScale() still returns
  // 0.333.
  previewScale_ = scale;
  scaleLabel_->setText(QString::asprintf("%.0lf%%", scale * 100));
}

void VEScaleController::popoverControllerButtonAction(QObject* sender) {
  ZTPreviewScalePopoverController* content = popoverController_;
  // The - and + buttons leave the pop-up open for repeated clicks; Fit and the presets close it.
  const bool step = sender == content->scaleDownBtn() || sender == content->scaleUpBtn();
  {
    // The slider's own report would hand the host the same value a second time.
    const QSignalBlocker quiet(content->scaleSlider());
    if (sender == content->scaleDownBtn()) {
      content->setSliderScale(content->sliderScale() - 0.1);
    } else if (sender == content->scaleUpBtn()) {
      // The slider's range does the limiting: from 1.95 a step up asks for 205 units and stops at
      // 200, so 2.0 results.
      content->setSliderScale(content->sliderScale() + 0.1);
    } else if (sender == content->scale_fit_btn()) {
      content->setSliderScale(0);
    } else if (sender == content->scale_0_5_btn()) {
      content->setSliderScale(0.5);
    } else if (sender == content->scale_1_0_btn()) {
      content->setSliderScale(1.0);
    } else if (sender == content->scale_1_5_btn()) {
      content->setSliderScale(1.5);
    } else if (sender == content->scale_2_0_btn()) {
      content->setSliderScale(2.0);
    }
  }
  // Read back from the slider and not from the requested number, so that the label and the host
  // get the clamped, rounded scale.
  setPreviewScale(content->sliderScale());
  // Calling an empty std::function throws, hence the test.
  if (updatePreviewScale_) updatePreviewScale_(previewScale_);
  if (!step) clickPopover_->hide();
}

void VEScaleController::popoverControllerSliderAction(QObject*) {
  // Runs for slider changes made while its signals are not blocked, so a drag reports each new
  // value as it goes.
  setPreviewScale(popoverController_->sliderScale());
  if (updatePreviewScale_) updatePreviewScale_(previewScale_);
}

void VEScaleController::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // A second press of a double click arrives as mouseDoubleClickEvent and cancels this.
  showTimer_.start();
}

void VEScaleController::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  // Stopped before the handler is tested, so a waiting pop-up is dropped even when no handler is
  // set.
  showTimer_.stop();
  // Without a handler the scale and the label stay as they are.
  if (!updatePreviewScale_) return;
  setPreviewScale(1.0);
  updatePreviewScale_(1.0);
}

void VEScaleController::pullDownScalePopup(QObject*) { showPopoverAction(); }

void VEScaleController::showPopoverAction() {
  ZTPreviewScalePopoverController* content = popoverController_;
  {
    // Without the block, opening the pop-up could alter the zoom: a scale of 3.0 would move the
    // slider to 200, and its signal would send 2.0 to the host.
    const QSignalBlocker quiet(content->scaleSlider());
    content->setSliderScale(previewScale_);
  }
  // Clears the highlight of an earlier opening before the matching preset is coloured.
  content->resetAllButtonNorColors();
  const QColor orange = ZTNamedColor(QStringLiteral("ApplicationThemeColorOrange"));
  struct Preset {
    double scale;
    MouseOverButton* button;
    const char* title;
  };
  for (const Preset& preset : {Preset{0.5, content->scale_0_5_btn(), "50%"}, Preset{1.0, content->scale_1_0_btn(), "100%"},
                               Preset{1.5, content->scale_1_5_btn(), "150%"},
                               Preset{2.0, content->scale_2_0_btn(), "200%"}}) {
    // Exact comparison works here because 0.5, 1.0, 1.5 and 2.0 have exact binary forms, and a
    // slider value of 150 / 100 gives exactly 1.5. A scale of 1.004 is shown as 100% but
    // highlights nothing.
    if (previewScale_ == preset.scale) preset.button->setupTitle(QString::fromLatin1(preset.title), orange);
  }
  clickPopover_->adjustSize();
  // Below the control: its minimum-y edge in its own y-up terms.
  clickPopover_->move(mapToGlobal(QPoint(0, height())));
  clickPopover_->show();
  // Called after show(), so that raising and activating act on a visible window.
  content->viewDidAppear();
}
