/*
 * Drives one popup that has two uses: a target frame rate from a fixed list, or a slow-down factor
 * of 2 or 4 while slow motion is on. The player's two flags decide which list is shown, and
 * setupInterpolationPopupButtonItems rebuilds it after either check changes. A choice is read from
 * the item's tag in slow motion and from the digits of its title otherwise. Item validation
 * depends on the source rate that menuWillOpen stores, so that hook must run before the items are
 * validated.
 */
#include "options/ZTFrameInsertionOpt.h"

#include <QFontMetrics>

#include <cfloat>
#include <cmath>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/MouseOverButton.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/CocoaModelKey.h"
#include "options/ZTOptionPopup.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTResourceNode.h"

namespace {

constexpr const char* kTag = "options/ZTFrameInsertionOpt";
constexpr int kInfo = 1;
// Keep this ascending: nearestListRate relies on the order to settle ties, and the popup lists the
// rates in the same order.
constexpr int kRates[] = {25, 30, 50, 60, 90, 120};

QString SlowTip(int factor) {
  // The placeholder is filled in after translation, so each translation has to keep %@ for the
  // factor to appear.
  return ZTLocalizedString("Slow motion will change the video duration( x%@ ).").replace("%@", QString::number(factor));
}

// The whole number a title starts with.
int LeadingNumber(const QString& title) {
  int value = 0;
  // Stops at the first character that is not a digit, so "60 FPS( x2 )" still gives 60. A title
  // without leading digits gives 0, and "1 / 2 (SM)" gives 1, which is why slow motion uses tags
  // instead.
  for (QChar c : title) {
    if (!c.isDigit()) break;
    value = value * 10 + c.digitValue();
  }
  return value;
}

}  // namespace

ZTFrameInsertionOpt::ZTFrameInsertionOpt(ZTPreviewPlayerWrapper* player, QWidget* parent)
    : ZTOptionBaseViewController(player, parent) {
  QWidget* box = optionParamsContainer_;
  box->resize(box->width(), 76);
  // A child of the panel and not of the parameter box, because handleHeightChange places it by the
  // panel's own height.
  splitLine_ = new QWidget(this);
  interpolationFPSLabel_ = new QLabel(box);
  interpolationFPSLabel_->setTextFormat(Qt::PlainText);
  interpolationFPSLabel_->setGeometry(12, 8, 60, 16);
  interpolationFPSPopup_ = new ZTOptionPopup(box);
  interpolationFPSPopup_->setGeometry(81, 4, 190, 25);
  slowMotionCheckBtn_ = makeCheckButton(box, [this](MouseOverButton* b) { onSlowMotionCheckButtonAction(b); });
  slowMotionTipLabel_ = new QLabel(box);
  slowMotionTipLabel_->setTextFormat(Qt::PlainText);
  // The help text in the small help font, across the panel, so its longest form fits.
  setHelpFont(slowMotionTipLabel_);
  slowMotionTipLabel_->setGeometry(12, 58, 330, 16);

  updateOptionTitle(ZTLocalizedString("Frame Interpolation"));
  slowMotionCheckBtn_->setupTitle(ZTLocalizedString("Slow Motion"), ZTNamedColor("OptionTitleColor"));
  // The width is the measured title plus 25 pixels, so a 70 pixel title gives 95. This must follow
  // setupTitle, since it measures the title set there.
  slowMotionCheckBtn_->setGeometry(12, 36,
                                   QFontMetrics(slowMotionCheckBtn_->font()).horizontalAdvance(slowMotionCheckBtn_->title()) + 25,
                                   20);
  slowMotionTipLabel_->setText(SlowTip(2));
  connect(interpolationFPSPopup_, &ZTOptionPopup::popupAction, this, &ZTFrameInsertionOpt::interpolationFPSChangeAction);
  interpolationFPSPopup_->setMenuWillOpen([this] { menuWillOpen(); });
  interpolationFPSPopup_->setValidator([this](ZTOptionPopup* p, int i) { return validateMenuItem(p, i); });
  setViewHeight(kHeaderHeight + box->height());
  refreshOptionDatas();
  // Called last so that the line is placed using the height set above.
  handleHeightChange();
}

// Puts the line on the panel's lowest pixel row and shows it only while the panel is folded. It
// has to run again when the height or fold state changes.
void ZTFrameInsertionOpt::handleHeightChange() {
  splitLine_->setGeometry(0, height() - 1, width(), 1);
  splitLine_->setVisible(paramsFold_);
}

int ZTFrameInsertionOpt::nearestListRate(double rate) {
  int chosen = int(rate);
  double distance = DBL_MAX;
  for (int candidate : kRates) {
    const double d = std::fabs(rate - candidate);
    // The strict comparison keeps the first of two equal distances: 40 is 10 away from both 30 and
    // 50 and gives 30. A rate beyond the list, such as 240, gives 120.
    if (d < distance) {
      distance = d;
      chosen = candidate;
    }
  }
  return chosen;
}

// Rebuilds the popup from the player's flags. The enable check is set first because
// setupWithCheckState reads it to decide which controls are enabled.
void ZTFrameInsertionOpt::setupInterpolationPopupButtonItems() {
  const bool sm = mainPlayer_ && mainPlayer_->isInterpolationSlowMotionEnabled();
  const bool en = mainPlayer_ && mainPlayer_->isInterpolationEnabled();
  optionEnableCheck_->setState(en ? 1 : 0);
  setupWithCheckState();
  interpolationFPSPopup_->clear();
  // Both flags are needed, so the frame rates are listed while interpolation is off even if slow
  // motion is still set in the player.
  if (en && sm) {
    interpolationFPSLabel_->setText(ZTLocalizedString("Speed"));
    interpolationFPSPopup_->addItemWithTag("1 / 2 (SM)", 2);
    interpolationFPSPopup_->addItemWithTag("1 / 4 (SM)", 4);
    const int factor = mainPlayer_->slowMotionValue();
    interpolationFPSPopup_->selectItemWithTag(factor);
    slowMotionTipLabel_->setText(SlowTip(factor));
  } else {
    interpolationFPSLabel_->setText(ZTLocalizedString("Frame Rate"));
    interpolationFPSLabel_->adjustSize();
    interpolationFPSLabel_->resize(interpolationFPSLabel_->width(), 16);
    const QRect old = interpolationFPSPopup_->geometry();
    // The popup moves right to clear a long translated label but never starts left of 81, and its
    // right edge stays put. A label 80 wide gives 12 + 80 + 8 = 100, and the width becomes 81 +
    // 190 - 100 = 171.
    const int left = std::max(81, interpolationFPSLabel_->x() + interpolationFPSLabel_->width() + 8);
    interpolationFPSPopup_->setGeometry(left, old.y(), old.x() + old.width() - left, old.height());
    slowMotionTipLabel_->setText(ZTLocalizedString("Slow motion will change the video duration."));
    // The fraction is dropped before matching: 59.94 becomes 59 and selects 60. A rate below 1
    // becomes 0 and takes the first entry.
    const double r = std::trunc(mainPlayer_ ? mainPlayer_->interpolationFPS() : 30);
    for (int rate : kRates) interpolationFPSPopup_->addItemWithTag(QString::asprintf("%d FPS", rate), rate);
    if (r != 0)
      interpolationFPSPopup_->selectItemWithTag(nearestListRate(r));
    else
      interpolationFPSPopup_->setCurrentIndex(0);
  }
  // Clearing the popup removed the earlier items, so each new one needs its background and view
  // set again.
  for (int i = 0; i < interpolationFPSPopup_->count(); ++i) {
    interpolationFPSPopup_->setBackground(i, "ApplicationThemeColorOrange");
    interpolationFPSPopup_->setMenuItemView(i);
  }
}

// Enabling follows the check button on screen, while the slow motion mark follows the player. Slow
// motion can therefore stay ticked while it is disabled.
void ZTFrameInsertionOpt::setupWithCheckState() {
  const bool on = optionEnableCheck_->state() == 1;
  updateCheckStateImage(optionEnableCheck_);
  slowMotionCheckBtn_->setEnabled(on);
  slowMotionCheckBtn_->setState(mainPlayer_ && mainPlayer_->isInterpolationSlowMotionEnabled() ? 1 : 0);
  updateCheckStateImage(slowMotionCheckBtn_);
  interpolationFPSPopup_->setEnabled(on);
  interpolationFPSLabel_->setEnabled(on);
  QPalette palette = interpolationFPSLabel_->palette();
  palette.setColor(QPalette::WindowText, on ? QColor(Qt::lightGray) : ZTSystemDarkGrayColor());
  interpolationFPSLabel_->setPalette(palette);
}

void ZTFrameInsertionOpt::refreshOptionDatas() {
  setupInterpolationPopupButtonItems();
  const bool en = mainPlayer_ && mainPlayer_->isInterpolationEnabled();
  optionEnableCheck_->setState(en ? 1 : 0);
  setupWithCheckState();
  editStateView_->setVisible(en);
  // The model check comes last so that nothing else in this refresh overwrites what it shows.
  showModelInstalled(ZTIsModelTypeInstalled(kZTModelTypeInterpolation),
                     ZTLocalizedString("Frame Interpolation"), ZTModelTypeProblem(kZTModelTypeInterpolation),
                     ZTModelMendAdviceOf(kZTModelTypeInterpolation));
}

void ZTFrameInsertionOpt::refreshOptionEnableStatus(bool enabled) { interpolationFPSPopup_->setEnabled(enabled); }

// The player must be told before the popup is rebuilt, because the rebuild sets the check from the
// player's flag. In the other order the click would be undone on screen.
void ZTFrameInsertionOpt::enableCheckBtnAction(QAbstractButton*) {
  const bool f = optionEnableCheck_->state() == 1;
  ZTLogPrint(kInfo, kTag, __LINE__, "Update frame interpolation %s.", f ? "enabled" : "disabled");
  if (mainPlayer_) mainPlayer_->setInterpolationEnabled(f);
  setupInterpolationPopupButtonItems();
  editStateView_->setVisible(f);
  // Once off, an enhancement without its model stays off.
  if (!modelInstalled())
    showModelInstalled(false, ZTLocalizedString("Frame Interpolation"), ZTModelTypeProblem(kZTModelTypeInterpolation),
                     ZTModelMendAdviceOf(kZTModelTypeInterpolation));
}

void ZTFrameInsertionOpt::onSlowMotionCheckButtonAction(MouseOverButton* sender) {
  const bool f = sender->state() == 1;
  ZTLogPrint(kInfo, kTag, __LINE__, "Update frame slow motion %s.", f ? "enabled" : "disabled");
  if (mainPlayer_) mainPlayer_->setInterpolationSlowMotionEnabled(f);
  updateCheckStateImage(sender);
  // The full refresh swaps the popup between rates and factors, which it decides from the flag
  // just written to the player.
  refreshOptionDatas();
}

void ZTFrameInsertionOpt::interpolationFPSChangeAction() {
  if (!mainPlayer_) return;
  const int tag = interpolationFPSPopup_->selectedTag();
  if (mainPlayer_->isInterpolationSlowMotionEnabled()) {
    mainPlayer_->setSlowMotionValue(tag);
    slowMotionTipLabel_->setText(SlowTip(tag));
  } else {
    const double fps = LeadingNumber(interpolationFPSPopup_->currentText());
    // Skips the write when the rate is unchanged. The comparison is exact, so a stored 59.94 is
    // replaced when 60 is chosen.
    if (fps != mainPlayer_->interpolationFPS()) mainPlayer_->setInterpolationFPS(fps);
  }
  ZTLogPrint(kInfo, kTag, __LINE__, "Update frame interpolation value to %.2lf", mainPlayer_->interpolationFPS());
}

// Stores the source rate and its double, snapped to the list, for validateMenuItem: 29.97 doubles
// to 59.94 and becomes 60. Without a current resource the values from the last opening remain.
void ZTFrameInsertionOpt::menuWillOpen() {
  auto node = mainPlayer_ ? mainPlayer_->currentResource() : nullptr;
  if (!node) return;
  curFps_ = node->framerate();
  doubleFPS_ = nearestListRate(2 * curFps_);
}

bool ZTFrameInsertionOpt::validateMenuItem(ZTOptionPopup* popup, int index) {
  // Slow motion titles start with 1, so the rate test below would reject them for any source of 1
  // FPS or more.
  if (mainPlayer_ && mainPlayer_->isInterpolationSlowMotionEnabled()) return true;
  const int b = LeadingNumber(popup->itemText(index));
  // Rates the source already reaches are refused, except 120, which can be chosen for any source.
  // At 29.97, 25 is refused, 30 stays available and 60 gets the x2 mark.
  if (b != 120 && curFps_ >= b) {
    popup->setBackground(index, "ApplicationThemeColorOrangeDis");
    return false;
  }
  if (b == doubleFPS_) {
    popup->setBackground(index, "ApplicationThemeColorOrangeOn");
    popup->setViewText(index, QString::asprintf("%d FPS( x2 )", doubleFPS_));
  } else {
    // The plain text is written again each time, so an item that was marked x2 for another source
    // loses the mark.
    popup->setBackground(index, "ApplicationThemeColorOrange");
    popup->setViewText(index, QString::asprintf("%d FPS", b));
  }
  return true;
}
