#pragma once
// ZTAudioDenoiseOpt: the "Audio Denoise" panel. Switches noise removal of the current file's
// audio and sets the model, the attenuation limit (0 to 100 dB) and the post-filter threshold (0
// to 0.05). Starts folded; the enable check unfolds it.
//
// Threads: main thread only.

#include "options/ZTOptionBaseViewController.h"

class LStepperField;
class ZTOptionPopup;
class ZTSliderBar;

class ZTAudioDenoiseOpt : public ZTOptionBaseViewController {
  Q_OBJECT

 public:
  explicit ZTAudioDenoiseOpt(ZTPreviewPlayerWrapper* player, QWidget* parent = nullptr);

  void refreshOptionDatas() override;
  void refreshEnableState(bool enabled) override;
  void enableCheckBtnAction(QAbstractButton* sender) override;
  void handleHeightChange() override;
  void toggleExpandOrFoldAction(QAbstractButton* sender) override;

  void onDenoiseTypeChangeAction();
  void sliderBarValueChange(ZTSliderBar* sender, double value);
  void stepperFieldValueDidChanged(LStepperField* sender);

  ZTOptionPopup* denoiseType() const { return denoiseType_; }
  ZTSliderBar* thresholdSlider() const { return thresholdSlider_; }
  LStepperField* denoiseThreshold() const { return denoiseThreshold_; }
  ZTSliderBar* postFilterSlider() const { return postFilterSlider_; }
  LStepperField* postFilter() const { return postFilter_; }
  QWidget* splitLine() const { return splitLine_; }

 private:
  void setValueControlsEnabled(bool enabled);

  QWidget* splitLine_;
  QLabel* noiseTypeLabel_;
  ZTOptionPopup* denoiseType_;
  QLabel* noiseThresholdLabel_;
  ZTSliderBar* thresholdSlider_;
  LStepperField* denoiseThreshold_;
  QLabel* noisePostFilterLabel_;
  ZTSliderBar* postFilterSlider_;
  LStepperField* postFilter_;
};
