#pragma once
// ZTColorEditorOpt: the "Color" panel. Switches the block's colour correction, edits its nine
// basic adjustments and sets the "Restore Color" amount of the super-resolution result. Folded
// while colour correction is off, unfolded while it is on.
//
// Threads: main thread only.

#include <array>

#include "options/ZTOptionBaseViewController.h"

class ColorUICustomSlider;
class LStepperField;
class ZTSliderBar;

class ZTColorEditorOpt : public ZTOptionBaseViewController {
  Q_OBJECT

 public:
  static constexpr int kCount = 9;  // by ZEBlockWrapper::ColorAdjustment

  explicit ZTColorEditorOpt(ZTPreviewPlayerWrapper* player, QWidget* parent = nullptr);

  void refreshOptionDatas() override;
  void refreshEnableState(bool enabled) override;
  void enableCheckBtnAction(QAbstractButton* sender) override;

  void colorEditSliderAction(ColorUICustomSlider* sender);
  void sliderBarValueChange(ZTSliderBar* sender, double value);
  void stepperFieldValueDidChanged(LStepperField* sender);
  void paramResetButtonAction(QAbstractButton* sender);
  void resetButtonAction();
  void refreshModifiedStateRelated();

  // Temperature and tint have a ColorUICustomSlider and no bar, field or title label.
  ColorUICustomSlider* colorSlider(int which) const { return which < 2 ? colorSliders_[which] : nullptr; }
  ZTSliderBar* slider(int which) const { return sliders_[which]; }
  LStepperField* field(int which) const { return fields_[which]; }
  QLabel* titleLabel(int which) const { return titles_[which]; }
  MouseOverButton* resetButton(int which) const { return resets_[which]; }
  ZTSliderBar* restoreSlider() const { return restoreSlider_; }
  LStepperField* restoreField() const { return restoreField_; }
  MouseOverButton* restoreResetBtn() const { return restoreResetBtn_; }
  MouseOverButton* colorEditResetButton() const { return colorEditResetButton_; }

 private:
  QString logKey(QObject* control) const;

  std::array<ColorUICustomSlider*, 2> colorSliders_{};
  std::array<ZTSliderBar*, kCount> sliders_{};
  std::array<LStepperField*, kCount> fields_{};
  std::array<QLabel*, kCount> titles_{};
  std::array<MouseOverButton*, kCount> resets_{};
  QLabel* restoreTitleLabel_;
  ZTSliderBar* restoreSlider_;
  LStepperField* restoreField_;
  QLabel* restoreTiplabel_;
  MouseOverButton* restoreResetBtn_;
  MouseOverButton* colorEditResetButton_;
};
