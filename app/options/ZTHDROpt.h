#pragma once
// ZTHDROpt: the "HDR - (experimental)" panel. Switches the current file's SDR-to-HDR conversion
// and sets its model and strength. Folded until the conversion is switched on; switching it off
// folds the panel again.
//
// Threads: main thread only.

#include <functional>

#include "options/ZTOptionBaseViewController.h"

class LStepperField;
class ZTCellSlider;
class ZTOptionPopup;

class ZTHDROpt : public ZTOptionBaseViewController {
  Q_OBJECT

 public:
  static constexpr double kStrengthDefault = 0.75;
  // The slider moves in hundredths of the strength, the field's step.
  static constexpr int kSliderStepsPerUnit = 100;

  explicit ZTHDROpt(ZTPreviewPlayerWrapper* player, QWidget* parent = nullptr);

  void refreshOptionDatas() override;
  void refreshEnableState(bool enabled) override;
  void enableCheckBtnAction(QAbstractButton* sender) override;

  void updateHDRModel();
  void hdrStrengthSliderAction();
  void stepperFieldValueDidChanged(LStepperField* sender);

  QLabel* modelTitleLabel() const { return modelTitleLabel_; }
  QLabel* strengthTitleLabel() const { return strengthTitleLabel_; }
  ZTOptionPopup* modelListPopup() const { return modelListPopup_; }
  ZTCellSlider* strengthSlider() const { return strengthSlider_; }
  double strengthSliderValue() const;
  LStepperField* strengthField() const { return strengthField_; }
  // Called once the user has switched the conversion on or off (the export settings follow it).
  void setSwitchedCallback(std::function<void()> switched) { switched_ = std::move(switched); }
  // The tip for the file and the enhancements ahead of the conversion, after one of them changed:
  // super-resolution and frame interpolation hand the conversion 8-bit pictures, without the
  // source's light above white.
  void refreshSourceState() { ShowSourceState(); }

 private:
  QLabel* modelTitleLabel_;
  ZTOptionPopup* modelListPopup_;
  QLabel* strengthTitleLabel_;
  void SetSlider(double low, double high, double value);
  // For a file that is HDR already: the tip says so and the check cannot be switched on.
  void ShowSourceState();
  void SetSliderValue(double value);
  ZTCellSlider* strengthSlider_;
  bool settingSlider_ = false;
  LStepperField* strengthField_;
  QLabel* tipLabel_;
  std::function<void()> switched_;
};
