/*
 * Builds the audio denoise panel and keeps the player, two sliders and two number fields showing
 * the same values. A refresh copies the player's state into the controls; a user's change goes to
 * the player first and then to the matching twin control. Which controls are usable follows from
 * the on/off state and the selected model, since the model at index 2 takes neither value. A null
 * player is tolerated throughout, and the controls then only follow each other.
 */
#include "options/ZTAudioDenoiseOpt.h"

#include <QFontMetrics>
#include <QPalette>
#include <QTextDocument>

#include "Audio/Denoiser/AudioDenoiseEffect.h"
#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"
#include "options/ZTOptionPopup.h"
#include "others/ZTPreviewPlayerWrapper.h"

namespace {
constexpr const char* kTag = "options/ZTAudioDenoiseOpt";
constexpr int kInfo = 1;

}  // namespace

ZTAudioDenoiseOpt::ZTAudioDenoiseOpt(ZTPreviewPlayerWrapper* player, QWidget* parent)
    : ZTOptionBaseViewController(player, parent) {
  paramsBottomInset_ = 7;
  // Set before setViewHeight below, which adds it: the unfolded view is the header plus 104 plus
  // 6.
  extraUnfoldedHeight_ = 6;
  QWidget* box = optionParamsContainer_;
  // The last row ends exactly at 104: the slider at 90 + 14 and the field at 80 + 24. A new row
  // needs a larger height here.
  box->resize(box->width(), 104);
  splitLine_ = new QWidget(this);
  noiseTypeLabel_ = makePlainLabel(box, ZTLocalizedString("Denoise Model"), QRect(12, 8, 120, 16));
  denoiseType_ = new ZTOptionPopup(box);
  denoiseType_->setGeometry(136, 4, 132, 25);
  noiseThresholdLabel_ = makePlainLabel(box, ZTLocalizedString("Attenuation Limit (dB)"), QRect(12, 36, 200, 16));
  thresholdSlider_ = new ZTSliderBar(box);
  thresholdSlider_->setGeometry(12, 56, 180, 14);
  denoiseThreshold_ = new LStepperField(box);
  denoiseThreshold_->setGeometry(200, 50, 68, 24);
  // Step and format belong together: 0.5 needs one decimal to be visible, and 0.001 below needs
  // three.
  denoiseThreshold_->setStepValue(0.5);
  denoiseThreshold_->setStepperFieldFormat("%.1f");
  noisePostFilterLabel_ = makePlainLabel(box, ZTLocalizedString("Post-Filter Threshold"), QRect(12, 74, 180, 16));
  postFilterSlider_ = new ZTSliderBar(box);
  postFilterSlider_->setGeometry(12, 90, 180, 14);
  postFilter_ = new LStepperField(box);
  postFilter_->setGeometry(200, 80, 68, 24);
  postFilter_->setStepValue(0.001);
  postFilter_->setStepperFieldFormat("%.3f");
  setViewHeight(kHeaderHeight + box->height() + extraUnfoldedHeight_);

  updateOptionTitle(ZTLocalizedString("Audio Denoise"));
  // Each slider and its field get the same range, so a value taken from one fits the other. The
  // current values set here are replaced by the player's at the first refresh that has a player.
  thresholdSlider_->setMinValue(0);
  thresholdSlider_->setMaxValue(100);
  thresholdSlider_->setCurrValue(20);
  postFilterSlider_->setMinValue(0);
  postFilterSlider_->setMaxValue(0.05);
  postFilterSlider_->setCurrValue(0.02);
  denoiseThreshold_->setMinValue(0);
  denoiseThreshold_->setMaxValue(100);
  postFilter_->setMinValue(0);
  postFilter_->setMaxValue(0.05);
  denoiseType_->clear();
  // Codes are added in ascending order from 0, so an item's index equals its tag. The handlers
  // below pass the index to the player as the type code and rely on this.
  for (int code : {0, 1, 2}) denoiseType_->addItemWithTag(ZTPreviewPlayerWrapper::audioDenoiseTypeName(code), code);
  // A DeepFilterNet model whose archive is not installed would leave the audio as it is.
  denoiseType_->setValidator([](ZTOptionPopup* popup, int index) {
    const bool installed = AudioDenoiseEffect::IsTypeInstalled(popup->tagAt(index));
    popup->setSubtitle(index, installed ? QString() : ZTLocalizedString("Not installed"));
    return installed;
  });
  denoiseType_->validateItems();

  connect(denoiseType_, &ZTOptionPopup::popupAction, this, &ZTAudioDenoiseOpt::onDenoiseTypeChangeAction);
  // The signal carries only the value, so the lambda captures the slider and one handler can tell
  // the two apart by pointer.
  for (ZTSliderBar* slider : {thresholdSlider_, postFilterSlider_})
    connect(slider, &ZTSliderBar::sliderBarValueChange, this, [this, slider](double v) { sliderBarValueChange(slider, v); });
  for (LStepperField* field : {denoiseThreshold_, postFilter_}) {
    // Both signals lead to one handler that reads the value from the field itself, which is why
    // the argument is dropped.
    connect(field, &LStepperField::stepperField, this, [this, field](double) { stepperFieldValueDidChanged(field); });
    connect(field, &LStepperField::stepperFieldValueDidChanged, this, [this, field] { stepperFieldValueDidChanged(field); });
  }

  const bool e = mainPlayer_ && mainPlayer_->audioDenoiseEnabled();
  updateCheckStateImage(optionEnableCheck_);
  denoiseType_->setEnabled(e);
  setValueControlsEnabled(e);
  toggleExpandOrFoldAction(paramFoldExpandBtn_);
  handleHeightChange();
}

void ZTAudioDenoiseOpt::setValueControlsEnabled(bool enabled) {
  // The explicit element type is needed because the list mixes two widget classes, from which no
  // common pointer type would be deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{thresholdSlider_, denoiseThreshold_, postFilterSlider_, postFilter_})
    control->setEnabled(enabled);
}

void ZTAudioDenoiseOpt::toggleExpandOrFoldAction(QAbstractButton* sender) {
  // Logged before the base class call, while paramsFold_ still holds the old state: an unfolded
  // panel is about to "Fold".
  ZTLogPrint(kInfo, kTag, __LINE__, "%s property container.", !paramsFold_ ? "Fold" : "Expand");
  ZTOptionBaseViewController::toggleExpandOrFoldAction(sender);
}

void ZTAudioDenoiseOpt::handleHeightChange() {
  // The line takes the bottom pixel row, so it has to be placed again after each change of height.
  // It shows only while the panel is folded.
  splitLine_->setGeometry(0, height() - 1, width(), 1);
  splitLine_->setVisible(paramsFold_);
}

void ZTAudioDenoiseOpt::refreshOptionDatas() {
  const QString title = ZTLocalizedString("Audio Denoise");
  // Without a player the plain title is used, so the hint appears only when a player really
  // reports no audio track.
  if (!mainPlayer_ || mainPlayer_->numberOfAudioTracks() > 0) {
    optionTitleLabel_->setTextFormat(Qt::PlainText);
    optionTitleLabel_->setText(title);
  } else {
    const QString none = ZTLocalizedString("No Audio Track");
    optionTitleLabel_->setTextFormat(Qt::RichText);
    optionTitleLabel_->setText(
        QString("<span style=\"font-size:13px; color:rgba(222,222,222,1)\">%1</span> "
                "<span style=\"font-size:11px; color:%2\">%3</span>")
            .arg(title.toHtmlEscaped(), ZTNamedColor("ApplicationThemeColorOrange").name(), none.toHtmlEscaped()));
    // The label holds markup, so its width is measured from the laid-out document; measuring the
    // raw string would count the tags too. An ideal width of 140.6 gives 140 + 5 = 145 pixels.
    QTextDocument measure;
    measure.setDefaultFont(optionTitleLabel_->font());
    measure.setHtml(optionTitleLabel_->text());
    optionTitleLabel_->resize(int(measure.idealWidth()) + 5, 16);
    const QRect label = optionTitleLabel_->geometry();
    // The label has just changed width, so the state view is moved to stay 8 pixels to its right.
    editStateView_->move(label.x() + label.width() + 8, editStateView_->y());
  }
  const bool e = mainPlayer_ && mainPlayer_->audioDenoiseEnabled();
  optionEnableCheck_->setState(e ? 1 : 0);
  updateCheckStateImage(optionEnableCheck_);
  if (mainPlayer_) {
    denoiseType_->setCurrentIndex(mainPlayer_->audioDenoiseFilterType());
    denoiseThreshold_->setDoubleValue(mainPlayer_->audioDenoiseFilterThreshold());
    thresholdSlider_->setCurrValue(mainPlayer_->audioDenoiseFilterThreshold());
    postFilter_->setDoubleValue(mainPlayer_->audioDenoisePostFilterValue());
    postFilterSlider_->setCurrValue(mainPlayer_->audioDenoisePostFilterValue());
  }
  // Has to follow the block above, because it reads the model from the popup's current index.
  refreshEnableState(e);
  if (!e) editStateView_->hide();
}

// With denoise on and model 2 selected, the popup stays usable so another model can be chosen,
// while sliders and fields are off. The label colour depends on e alone and keeps its enabled look
// in that case.
void ZTAudioDenoiseOpt::refreshEnableState(bool e) {
  const int model = denoiseType_->currentIndex();
  denoiseType_->setEnabled(e);
  setValueControlsEnabled(e && model != 2);
  for (QLabel* label : {noiseTypeLabel_, noiseThresholdLabel_, noisePostFilterLabel_}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, e ? ZTNamedColor("OptionSubtitleColor") : ZTSystemDarkGrayColor());
    label->setPalette(palette);
  }
}

void ZTAudioDenoiseOpt::enableCheckBtnAction(QAbstractButton*) {
  // With nothing loaded there is nothing to apply the option to, so the check is put back to off
  // and the player is left untouched.
  if (!mainPlayer_ || !mainPlayer_->currentResource()) {
    optionEnableCheck_->setState(0);
    updateCheckStateImage(optionEnableCheck_);
    return;
  }
  const bool f = optionEnableCheck_->state() == 1;
  ZTLogPrint(kInfo, kTag, __LINE__, "Update audio denoise option %s.", f ? "enabled" : "disable");
  mainPlayer_->enableAudioDenoise(f);
  updateCheckStateImage(optionEnableCheck_);
  denoiseType_->setEnabled(f);
  setValueControlsEnabled(f);
  // Equal values mean the panel does not match the check: on but folded expands it, off but
  // unfolded folds it. When they differ, the panel is already right and toggling would reverse it.
  if (f == paramsFold_) toggleExpandOrFoldAction(paramFoldExpandBtn_);
  // Comes after the plain enabling above, which ignores the model; this call switches the value
  // controls off again when index 2 is selected.
  refreshEnableState(f);
  editStateView_->setVisible(f);
}

void ZTAudioDenoiseOpt::onDenoiseTypeChangeAction() {
  const int index = denoiseType_->currentIndex();
  if (mainPlayer_) mainPlayer_->setAudioDenoiseFilterType(index);
  ZTLogPrint(kInfo, kTag, __LINE__, "Update audio denoise type : %ld", long(index));
  // The popup is enabled only while denoise is on, so the model alone decides here.
  setValueControlsEnabled(index != 2);
}

void ZTAudioDenoiseOpt::sliderBarValueChange(ZTSliderBar* sender, double v) {
  if (sender == thresholdSlider_) {
    if (mainPlayer_) mainPlayer_->setAudioDenoiseFilterThreshold(v);
    // Keeps the twin field in step even without a player.
    denoiseThreshold_->setDoubleValue(v);
    ZTLogPrint(kInfo, kTag, __LINE__, "Update audio denoise threshold value : %.2lf - slider.", v);
  } else if (sender == postFilterSlider_) {
    if (mainPlayer_) mainPlayer_->setAudioDenoisePostFilterValue(v);
    postFilter_->setDoubleValue(v);
    ZTLogPrint(kInfo, kTag, __LINE__, "Update audio denoise post filter value : %.2lf - slider.", v);
  }
}

void ZTAudioDenoiseOpt::stepperFieldValueDidChanged(LStepperField* sender) {
  // Read from the field, so a step and a typed value take the same path: going from 20.0 to 20.5
  // sends 20.5 to the player and moves the slider there.
  const double v = sender->doubleValue();
  if (sender == denoiseThreshold_) {
    if (mainPlayer_) mainPlayer_->setAudioDenoiseFilterThreshold(v);
    thresholdSlider_->setCurrValue(v);
    ZTLogPrint(kInfo, kTag, __LINE__, "Update audio denoise threshold value : %.2lf - stepper field.", v);
  } else if (sender == postFilter_) {
    if (mainPlayer_) mainPlayer_->setAudioDenoisePostFilterValue(v);
    postFilterSlider_->setCurrValue(v);
    ZTLogPrint(kInfo, kTag, __LINE__, "Update audio denoise post filter value : %.2lf - stepper field.", v);
  }
}
