/*
 * Builds the header and parameter container shared by the option panels, and keeps the panel's
 * height, the container's place and the header's images in step with the fold state. Clicks on the
 * header or the fold button both end in toggleExpandOrFoldAction, which resizes the panel, posts a
 * notification and then calls the handleHeightChange hook. Clicks on the enable check flip its
 * state first and then reach the panel's own enableCheckBtnAction. showModelInstalled and
 * setBlockedReason decide whether that check can be used, and eventFilter reads what they stored
 * to explain a refused click.
 */
#include "options/ZTOptionBaseViewController.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTMainQueue.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/DragView.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LSegmentedControl.h"
#include "custom-ui/MouseOverButton.h"

// The top edge is the parent's height less y and the rectangle's own height: y 10 and height 20 in
// a parent 100 high give a top of 70. Each value is rounded on its own.
QRect ZTFlippedRect(double x, double y, double width, double height, double parentHeight) {
  return QRect(int(std::lround(x)), int(std::lround(parentHeight - y - height)), int(std::lround(width)),
               int(std::lround(height)));
}

// setViewHeight comes last because it lays out the header, which uses both buttons and the
// parameter container.
ZTOptionBaseViewController::ZTOptionBaseViewController(ZTPreviewPlayerWrapper* player, QWidget* parent)
    : QWidget(parent), mainPlayer_(player) {
  optionHeaderContainer_ = new ZTClickEventView(this);
  optionIconView_ = new QLabel(optionHeaderContainer_);
  optionIconView_->setGeometry(8, 8, 16, 16);
  optionTitleLabel_ = new QLabel(optionHeaderContainer_);
  optionTitleLabel_->setTextFormat(Qt::PlainText);
  optionTitleLabel_->setGeometry(30, 8, 120, 16);
  editStateView_ = new LCircleView(optionHeaderContainer_);
  editStateView_->setGeometry(158, 13, 6, 6);
  editStateView_->hide();
  // The call is virtual and made at click time, so it reaches the derived panel's override.
  optionEnableCheck_ = makeCheckButton(optionHeaderContainer_, [this](MouseOverButton* b) { enableCheckBtnAction(b); });
  // A filter sees the clicks a disabled switch itself ignores.
  optionEnableCheck_->installEventFilter(this);
  paramFoldExpandBtn_ = new MouseOverButton(optionHeaderContainer_);
  connect(paramFoldExpandBtn_, &QAbstractButton::clicked, this, [this] { toggleExpandOrFoldAction(paramFoldExpandBtn_); });
  connect(optionHeaderContainer_, &ZTClickEventView::clicked, this, &ZTOptionBaseViewController::clickEventAction);
  optionParamsContainer_ = new QWidget(this);
  updateCheckStateImage(paramFoldExpandBtn_);
  updateCheckStateImage(optionEnableCheck_);
  setViewHeight(kHeaderHeight + 100);
}

MouseOverButton* ZTOptionBaseViewController::makeCheckButton(QWidget* parent, std::function<void(MouseOverButton*)> action) {
  auto* button = new MouseOverButton(parent);
  button->setState(0);
  connect(button, &QAbstractButton::clicked, this, [button, action] {
    // The state flips before the action runs, so the action reads the new state. Any state other
    // than 1 becomes 1.
    button->setState(button->state() == 1 ? 0 : 1);
    action(button);
  });
  return button;
}

MouseOverButton* ZTOptionBaseViewController::makeResetButton(QWidget* parent, const QRect& frame) {
  auto* button = new MouseOverButton(parent);
  button->setTitle(ZTLocalizedString("Reset"));
  button->setGeometry(QRect(frame.topLeft(), QSize(std::max(frame.width(), button->fontMetrics().horizontalAdvance(button->title()) + 10), frame.height())));
  return button;
}

void ZTOptionBaseViewController::setHelpFont(QWidget* help) {
  QFont small = help->font();
  small.setPixelSize(11);
  help->setFont(small);
}

// The layout is called directly because Qt sends no resize event when the size is unchanged, and
// holds it back while the widget is hidden.
void ZTOptionBaseViewController::setViewHeight(int height) {
  setFixedHeight(height);
  resize(width(), height);
  layoutHeader();
}

void ZTOptionBaseViewController::setParamsHeight(int viewHeight) {
  optionParamsContainer_->resize(optionParamsContainer_->width(), viewHeight - kHeaderHeight);
}

void ZTOptionBaseViewController::layoutHeader() {
  optionHeaderContainer_->setGeometry(0, 0, width(), kHeaderHeight);
  paramFoldExpandBtn_->setGeometry(width() - 28, 6, 20, 20);
  optionEnableCheck_->setGeometry(width() - 52, 6, 20, 20);
  // While folded the container keeps its last geometry; the next unfold places it afresh.
  if (!paramsFold_) optionParamsContainer_->setGeometry(unfoldedParamsFrame());
}

// Works from the panel's present height, so that must be set first. In a panel 132 high, a
// container of 100 with no bottom inset starts at 32, right under the header.
QRect ZTOptionBaseViewController::unfoldedParamsFrame() const {
  const int h = optionParamsContainer_->height();
  return ZTFlippedRect(6, paramsBottomInset_, std::max(0, width() - 12), h, height());
}

void ZTOptionBaseViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutHeader();
}

void ZTOptionBaseViewController::updateOptionTitle(const QString& title) {
  optionTitleLabel_->setText(title);
  const int fitted = QFontMetrics(optionTitleLabel_->font()).horizontalAdvance(title);
  // The edit-state dot follows the title's end: a title 60 wide gives a label of 65 from x 30, and
  // the dot goes to 103.
  optionTitleLabel_->resize(fitted + 5, 16);
  const QRect label = optionTitleLabel_->geometry();
  editStateView_->move(label.x() + label.width() + 8, editStateView_->y());
}

void ZTOptionBaseViewController::showModelInstalled(bool installed, const QString& title, ZTModelFileProblem problem,
                                                    const QString& advice) {
  modelInstalled_ = installed;
  unusableAdvice_ = advice;
  // Only these three problems count as files that are there but unusable; any other is reported as
  // not installed.
  modelUnusable_ = !installed && (problem == ZTModelFileProblem::kDamaged || problem == ZTModelFileProblem::kUnopenable ||
                                  problem == ZTModelFileProblem::kDamagedInside);
  modelTitle_ = title;
  // A check that is already on stays enabled so that it can still be switched off.
  optionEnableCheck_->setEnabled(installed || optionEnableCheck_->state() == 1);
  optionEnableCheck_->setToolTip(
      installed        ? QString()
      : modelUnusable_ ? ZTLocalizedString("The model of this enhancement is on this computer but cannot be used.")
                       : ZTLocalizedString("No model for this enhancement is installed on this computer."));
  updateOptionTitle(installed        ? title
                    : modelUnusable_ ? title + ZTLocalizedString(" (cannot be used)")
                                     : title + ZTLocalizedString(" (not installed)"));
}

// Call this after showModelInstalled, which sets the check's enabled state and tip anew and would
// undo the block. An empty reason clears the stored one but leaves the check and its tip as they
// are.
void ZTOptionBaseViewController::setBlockedReason(const QString& title, const QString& reason) {
  blockedReason_ = reason;
  modelTitle_ = title;
  if (reason.isEmpty()) return;
  optionEnableCheck_->setEnabled(optionEnableCheck_->state() == 1);
  optionEnableCheck_->setToolTip(reason);
}

void ZTOptionBaseViewController::updateCheckStateImage(QAbstractButton* sender) {
  auto* button = qobject_cast<MouseOverButton*>(sender);
  if (!button) return;
  if (button == paramFoldExpandBtn_) {
    if (paramsFold_)
      button->setImagesNamed("OptionParamUnexpandNor", "OptionParamUnexpandOn", "OptionParamUnexpandOn");
    else
      button->setImagesNamed("OptionParamExpandedNor", "OptionParamExpandedOn", "OptionParamExpandedOn");
    return;
  }
  if (button->state() == 1)
    button->setImagesNamed("OptionEnableCheckedNor", "OptionEnableCheckedOn", "OptionEnableCheckedDown",
                           "OptionEnableCheckedDis");
  else
    button->setImagesNamed("OptionEnableUncheckedNor", "OptionEnableUncheckedOn", "OptionEnableUncheckedDown",
                           "OptionEnableUncheckedDis");
}

LSegmentedControl* ZTOptionBaseViewController::segmentedControlAtFrame(const QRect& frame, const QStringList& titles,
                                                                      const QVariantList& icons) {
  auto* control = new LSegmentedControl(QRectF(frame), titles, icons);
  control->cornerRadius = 3;
  return control;
}

// A fallback that only logs; a panel that uses its check overrides it.
void ZTOptionBaseViewController::enableCheckBtnAction(QAbstractButton*) {
  std::fprintf(stderr, "Implemented by Inherits.[%s]\n", "-[ZTOptionBaseViewController enableCheckBtnAction:]");
}

bool ZTOptionBaseViewController::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Steps in only for mouse clicks on the disabled check, and only when a missing model or a
  // blocked reason accounts for it. Everything else takes the normal path.
  if (watched != optionEnableCheck_ || optionEnableCheck_->isEnabled() || (modelInstalled_ && blockedReason_.isEmpty()) ||
      (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick))
    return QWidget::eventFilter(watched, event);
  // Kept from the header too, which would fold or unfold the panel.
  if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // A missing or unusable model is explained ahead of a blocked reason, which shows only when
    // the model is installed.
    ZTRunAlertButtons(ZTLocalizedString("%1 cannot be turned on.").arg(modelTitle_),
                      modelInstalled_  ? blockedReason_
                      : modelUnusable_ ? ZTLocalizedString("Its model cannot be used: its file is damaged, or was set up "
                                                           "for another installation.") +
                                             QLatin1Char(' ') +
                                             (unusableAdvice_.isEmpty()
                                                  ? ZTLocalizedString("Quit Zentiq, then set the models up again and "
                                                                      "start it (scripts/run does both).")
                                                  : unusableAdvice_)
                                       : ZTLocalizedString("Its model is not installed on this computer."),
                      {ZTLocalizedString("OK")});
  }
  return true;
}

void ZTOptionBaseViewController::clickEventAction() { toggleExpandOrFoldAction(paramFoldExpandBtn_); }

void ZTOptionBaseViewController::toggleExpandOrFoldAction(QAbstractButton* sender) {
  // Flipped before any resizing, because layoutHeader reads the flag when the resize event
  // arrives.
  paramsFold_ = !paramsFold_;
  if (paramsFold_) {
    optionParamsContainer_->hide();
    setFixedHeight(kHeaderHeight);
    resize(width(), kHeaderHeight);
  } else {
    // The hidden container kept its height, so the full height can be worked out again: 32 + 100
    // with no extra gives 132. The panel is resized before the container is placed, since
    // unfoldedParamsFrame measures from the panel's bottom.
    const int h = kHeaderHeight + optionParamsContainer_->height() + extraUnfoldedHeight_;
    setFixedHeight(h);
    resize(width(), h);
    optionParamsContainer_->setGeometry(unfoldedParamsFrame());
    optionParamsContainer_->show();
  }
  updateCheckStateImage(sender);
  // Posted once the panel has its new height; the subclass hook runs after it.
  ZTPostNotificationOnMainThread(QStringLiteral("PropertyContainerSizeDidChange"), QVariant(), QVariantMap());
  handleHeightChange();
}

QLabel* ZTOptionBaseViewController::makePlainLabel(QWidget* parent, const QString& text, const QRect& frame) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(frame);
  return label;
}
