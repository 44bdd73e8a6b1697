/*
 * Connects an HDR switch, a model list and a strength value to the player. The strength can be
 * edited on an integer slider or in a decimal field, and each updates the other; slider positions
 * are the strength times kSliderStepsPerUnit. The settingSlider_ flag marks slider changes made by
 * the panel itself, so that only the user's moves are sent to the player. Each refresh and each
 * use of the switch ends by choosing the tip and the blocked reason from the kind of source and
 * the other enhancements in use.
 */
#include "options/ZTHDROpt.h"

#include <algorithm>
#include <cmath>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTRoundedRectImage.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTCustomSliderCell.h"
#include "model_mgr/AIModelManager.h"
#include "model_mgr/CocoaModelKey.h"
#include "options/ZTOptionPopup.h"
#include "others/ZTPreviewPlayerWrapper.h"

namespace {
constexpr const char* kTag = "options/ZTHDROpt";
constexpr int kInfo = 1;

QString SdrTipText() {
  return ZTLocalizedString("Using AI models, Convert SDR videos to HDR videos. \n Recommend using in conjunction with the Color feature.");
}

// Their models take and give 8-bit pictures, so the light above white does not reach the
// conversion; the colour editor and the crop keep it.
QString CutAheadText() {
  return ZTLocalizedString("Super Resolution and Frame Interpolation hand HDR 8-bit pictures: the light above white in the video is cut before it is converted.");
}

QString AlreadyHdrText() {
  return ZTLocalizedString("This video is HDR already, so it is not converted: converting to HDR is for SDR videos. Its exports are written in SDR.");
}

// Rounds instead of truncating, because a decimal strength may land just below a whole step. With
// 100 steps per unit, 0.29 * 100 comes out slightly under 29 and would be cut to 28.
int ToSliderUnits(double strength) { return int(std::lround(strength * ZTHDROpt::kSliderStepsPerUnit)); }

// Sets only the look of the slider. The default value is added in the constructor, where it is
// converted to slider units.
std::unique_ptr<ZTCustomDefaultValueSliderCell> MakeStrengthCell() {
  auto cell = std::make_unique<ZTCustomDefaultValueSliderCell>();
  cell->slotSize = 4;
  cell->knobSize = QSizeF(4, 14);
  cell->cornerRadius = 2;
  cell->backSlotColor = ZTColorFromHex(QStringLiteral("0x4D4D4D"));
  cell->tintSlotColor = ZTNamedColor(QStringLiteral("ApplicationThemeColorBlue"));
  cell->knobColor = ZTColorFromHex(QStringLiteral("0xE6E6E6"));
  return cell;
}

}  // namespace

ZTHDROpt::ZTHDROpt(ZTPreviewPlayerWrapper* player, QWidget* parent) : ZTOptionBaseViewController(player, parent) {
  QWidget* box = optionParamsContainer_;
  box->resize(box->width(), 116);
  modelTitleLabel_ = makePlainLabel(box, ZTLocalizedString("AI Model"), QRect(12, 8, 70, 16));
  modelListPopup_ = new ZTOptionPopup(box);
  modelListPopup_->setGeometry(88, 4, 180, 25);
  strengthTitleLabel_ = makePlainLabel(box, ZTLocalizedString("Strength"), QRect(12, 42, 70, 16));
  strengthSlider_ = new ZTCellSlider(Qt::Horizontal, box);
  strengthSlider_->setGeometry(88, 38, 110, 24);
  strengthSlider_->setCell(MakeStrengthCell());
  strengthField_ = new LStepperField(box);
  strengthField_->setGeometry(206, 38, 62, 24);
  strengthField_->setStepValue(0.01);
  strengthField_->setStepperFieldFormat("%.2f");
  tipLabel_ = makePlainLabel(box, SdrTipText(), QRect(12, 70, 256, 40));
  // Wrapping has to be on before the heights are measured below, as they depend on how the text
  // breaks into lines.
  tipLabel_->setWordWrap(true);
  // As tall as the wrapped lines of either of its texts are in the font it shows with; the panel
  // grows to hold it.
  int tipHeight = std::max(tipLabel_->height(), tipLabel_->heightForWidth(tipLabel_->width()));
  // Measures the longer texts in advance so the panel need not change height when ShowSourceState
  // swaps them. The loop leaves the last text in the label; the refresh below puts in the right
  // one.
  for (const QString& text : {AlreadyHdrText(), SdrTipText() + "\n" + CutAheadText()}) {
    tipLabel_->setText(text);
    tipHeight = std::max(tipHeight, tipLabel_->heightForWidth(tipLabel_->width()));
  }
  tipLabel_->resize(tipLabel_->width(), tipHeight);
  // A tip of 40 pixels ends at 70 + 40 - 1 = 109, and 109 + 7 = 116 is the height already set. A
  // tip of 64 ends at 133 and makes the box 140.
  box->resize(box->width(), std::max(box->height(), tipLabel_->geometry().bottom() + 7));
  setViewHeight(kHeaderHeight + box->height());

  updateOptionTitle(ZTLocalizedString("HDR - (experimental)"));
  optionTitleLabel_->setToolTip(ZTLocalizedString("Enable HDR on your display to preview."));
  connect(modelListPopup_, &ZTOptionPopup::popupAction, this, &ZTHDROpt::updateHDRModel);
  // QSlider sends valueChanged for changes made in code as well as by the user, so the flag is
  // tested here to let only the user's through.
  connect(strengthSlider_, &QSlider::valueChanged, this, [this] {
    if (!settingSlider_) hdrStrengthSliderAction();
  });
  connect(strengthField_, &LStepperField::stepperField, this, [this](double) { stepperFieldValueDidChanged(strengthField_); });
  connect(strengthField_, &LStepperField::stepperFieldValueDidChanged, this, [this] { stepperFieldValueDidChanged(strengthField_); });
  refreshOptionDatas();
  SetSlider(0, 1, strengthSliderValue());
  // The cell measures in slider steps, so the default strength is scaled like the value. The cast
  // relies on the cell being the one from MakeStrengthCell.
  static_cast<ZTCustomDefaultValueSliderCell*>(strengthSlider_->cell())->defaultValue = kStrengthDefault * kSliderStepsPerUnit;
  // Writing the cell's field does not repaint the slider, so a repaint is requested.
  strengthSlider_->update();
  toggleExpandOrFoldAction(paramFoldExpandBtn_);
}

// Loads everything from the player: switch, models, strength limits and value. Without a player
// HDR shows as off, the model list is empty and the strength is 1 in a range of 0 to 1.
void ZTHDROpt::refreshOptionDatas() {
  const bool e = mainPlayer_ && mainPlayer_->isHDREnabled();
  optionEnableCheck_->setState(e ? 1 : 0);
  updateCheckStateImage(optionEnableCheck_);
  modelListPopup_->clear();
  const QStringList names = mainPlayer_ ? mainPlayer_->availableModelNames() : QStringList();
  for (int i = 0; i < names.size(); ++i) modelListPopup_->addItemWithTag(names[i], i);
  // A key past the list selects nothing rather than a wrong model.
  const int index = mainPlayer_ ? mainPlayer_->currentModelIndex() : 0;
  // With an empty list even index 0 fails the test, so -1 is used and nothing is selected.
  modelListPopup_->setCurrentIndex(index >= 0 && index < names.size() ? index : -1);
  const double low = mainPlayer_ ? mainPlayer_->hdrStrengthMinValue() : 0;
  const double high = mainPlayer_ ? mainPlayer_->hdrStrengthMaxValue() : 1;
  const double value = mainPlayer_ ? mainPlayer_->hdrStrength() : 1;
  // Goes through SetSlider so that loading the strength is not mistaken for an edit and written
  // back to the player.
  SetSlider(low, high, value);
  strengthField_->setMinValue(low);
  strengthField_->setMaxValue(high);
  strengthField_->setDoubleValue(value);
  refreshEnableState(e);
  editStateView_->setVisible(e);
  showModelInstalled(ZTIsModelTypeInstalled(kZTModelTypeHDR), ZTLocalizedString("HDR - (experimental)"),
                     ZTModelTypeProblem(kZTModelTypeHDR));
  ShowSourceState();
}

// An HDR source takes priority over the warning about 8-bit pictures, since nothing is converted
// then. That warning needs a current block with super resolution or frame interpolation on. The
// blocked reason is passed on every call, so one from an earlier file does not linger.
void ZTHDROpt::ShowSourceState() {
  const bool hdrSource = mainPlayer_ && mainPlayer_->isHDRSource();
  const bool cutAhead = mainPlayer_ && mainPlayer_->currentBlock() &&
                        (mainPlayer_->isEnhancerExportEnabled() || mainPlayer_->isInterpolationEnabled());
  tipLabel_->setText(hdrSource ? AlreadyHdrText() : cutAhead ? SdrTipText() + "\n" + CutAheadText() : SdrTipText());
  setBlockedReason(ZTLocalizedString("HDR - (experimental)"), hdrSource ? AlreadyHdrText() : QString());
}

// The colours come from the strength label because this method never recolours it. Reading them
// from the model label would pick up what the previous call had set.
void ZTHDROpt::refreshEnableState(bool e) {
  // On, the label reads as the panel's other labels; off, in their disabled text colour.
  const QPalette plain = strengthTitleLabel_->palette();
  QPalette palette = modelTitleLabel_->palette();
  palette.setColor(QPalette::WindowText, plain.color(e ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  modelTitleLabel_->setPalette(palette);
  modelListPopup_->setEnabled(e);
  strengthSlider_->setEnabled(e);
}

void ZTHDROpt::enableCheckBtnAction(QAbstractButton*) {
  const bool f = optionEnableCheck_->state() == 1;
  if (mainPlayer_) mainPlayer_->setHDREnabled(f);
  updateCheckStateImage(optionEnableCheck_);
  ZTLogPrint(kInfo, kTag, __LINE__, "Update HDR option edit %s.", f ? "enabled" : "disabled");
  // Toggles only when the fold state disagrees with the switch, so a panel that is already in the
  // right state stays as it is.
  if (f == paramsFold_) toggleExpandOrFoldAction(paramFoldExpandBtn_);
  refreshEnableState(f);
  editStateView_->setVisible(f);
  // Once off, an enhancement without its model stays off, and so does one for an HDR file.
  if (!modelInstalled())
    showModelInstalled(false, ZTLocalizedString("HDR - (experimental)"), ZTModelTypeProblem(kZTModelTypeHDR));
  ShowSourceState();
  // The callback is optional and runs last, when the player and the panel have both been updated
  // for the switch.
  if (switched_) switched_();
}

void ZTHDROpt::updateHDRModel() {
  // The popup position can be passed on directly because refreshOptionDatas adds the names in the
  // player's own order.
  if (mainPlayer_) mainPlayer_->updateModelIndex(modelListPopup_->currentIndex());
  ZTLogPrint(kInfo, kTag, __LINE__, "Update HDR option model : %s", modelListPopup_->currentText().toUtf8().constData());
}

// The inverse of ToSliderUnits. Converting to double first keeps the fraction, which an integer
// division would drop.
double ZTHDROpt::strengthSliderValue() const { return double(strengthSlider_->value()) / kSliderStepsPerUnit; }

// Values the panel sets are not the user's: they are not sent back.
void ZTHDROpt::SetSlider(double low, double high, double value) {
  settingSlider_ = true;
  // A narrower range can clamp the current position and send valueChanged. With 100 steps per
  // unit, a slider at 80 given a maximum of 0.5 jumps to 50, and without the flag that would reach
  // the player as 0.5.
  strengthSlider_->setRange(ToSliderUnits(low), ToSliderUnits(high));
  settingSlider_ = false;
  SetSliderValue(value);
}

// Raises the flag only around setValue. The early return comes before that, so a drag in progress
// cannot leave the flag set and silence the user's next moves.
void ZTHDROpt::SetSliderValue(double value) {
  // Never under the user's drag: the knob stays with the pointer.
  if (strengthSlider_->isSliderDown()) return;
  settingSlider_ = true;
  strengthSlider_->setValue(ToSliderUnits(value));
  settingSlider_ = false;
}

// Runs for the user's moves only. The position is converted once, and that same strength goes to
// the player, the field and the log.
void ZTHDROpt::hdrStrengthSliderAction() {
  const double value = strengthSliderValue();
  if (mainPlayer_) mainPlayer_->setHDRStrength(value);
  strengthField_->setDoubleValue(value);
  ZTLogPrint(kInfo, kTag, __LINE__, "Update HDR option strength value %.2lf - slider.", value);
}

void ZTHDROpt::stepperFieldValueDidChanged(LStepperField* sender) {
  if (sender != strengthField_) return;
  SetSliderValue(sender->doubleValue());
  // The player gets the field's own number and not the slider's rounded one. With 100 steps per
  // unit, 0.752 puts the slider at 75 while the player receives 0.752.
  if (mainPlayer_) mainPlayer_->setHDRStrength(sender->doubleValue());
  ZTLogPrint(kInfo, kTag, __LINE__, "Update HDR option strength value %.2lf - stepper field.", sender->doubleValue());
}
