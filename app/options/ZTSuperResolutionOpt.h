#pragma once
// ZTSuperResolutionOpt: the "More Details AI" panel. Switches the current file's super-resolution
// stage and sets its model, blend strength, "Turbo" and "Step Mode", and the output scale or
// custom size; the device choice is the application's, kept in the configuration, and follows a
// change made elsewhere (the preferences) when "keyAccelerationDeviceTypeChanged" is posted.
//
// Threads: main thread only.

#include <QSizeF>

#include <memory>
#include <string>
#include <vector>

#include "options/ZTOptionBaseViewController.h"

class AppConfWrapper;
class LStepperField;
class ZTModelInfoWndController;
class ZTOptionPopup;
class ZTSliderBar;

// What the panel asks of the model catalogue; by default the model manager.
class ZTSuperResolutionModelSource {
 public:
  virtual ~ZTSuperResolutionModelSource() = default;
  virtual std::vector<std::string> styleParameters() const = 0;
  virtual std::string styleTitle(const std::string& parameter) const = 0;
  virtual bool videoScaleModelAvailable(int scale, const std::string& styleName) const = 0;
  virtual void switchAIModelScheme(int scheme) = 0;
  static std::shared_ptr<ZTSuperResolutionModelSource> modelManager();
};

class ZTSuperResolutionOpt : public ZTOptionBaseViewController {
  Q_OBJECT

 public:
  static constexpr int kHeight = 403;
  static constexpr int kCustomHeight = 443;

  // conf holds "AccelerationComputeMode" and the user defaults; models may be null (the model
  // manager's).
  ZTSuperResolutionOpt(ZTPreviewPlayerWrapper* player, std::shared_ptr<AppConfWrapper> conf,
                       std::shared_ptr<ZTSuperResolutionModelSource> models = nullptr, QWidget* parent = nullptr);

  void refreshOptionDatas() override;
  void refreshEnableState(bool enabled) override;
  void enableCheckBtnAction(QAbstractButton* sender) override;

  void layoutWithCoreMLOptions(bool coreML);
  void adjustUIElements(bool customSize);
  void calculateDevicePopupInitialization();
  void stylePopupInitialization();
  void scalePopupInitialization();
  void reInitModelInfos() { stylePopupInitialization(); }
  void refreshModelTipLabel();
  static int superResolutionDefineOfStyleParam(const QString& name);
  static QString titleOfScaleOption(int scale);
  void forceUseDeviceAsCPU();
  // The stored device, when another window changed it: chosen here as if by the user.
  void followStoredDevice();
  int getConfigSrStyle() const;

  void paramStylePopupButtonAction();
  void paramGPUPopupButtonAction();
  void paramScalePopupButtonAction();
  void turboCheckButtonAction(MouseOverButton* sender);
  void stepModeCheckButtonAction(MouseOverButton* sender);
  // Opens the model information window (sender: the information button, or none) and marks it
  // seen in "FirstChangeModelTipDisplayed".
  void displayModelDetails(QObject* sender = nullptr);
  void sliderBarValueChange(double value);
  void stepperFieldValueDidChanged(LStepperField* sender);
  // Item index of that pop-up: enabled or not; sets the title background and subtitle.
  bool validateMenuItem(ZTOptionPopup* popup, int index);
  void refreshCustomResolutionInterface(int scale);

  // Shows the model information window; by default one ZTModelInfoWndController, made once.
  void setModelDetailsPresenter(std::function<void()> presenter) { presentDetails_ = std::move(presenter); }
  ZTModelInfoWndController* modelInfoWindow() const { return modelInfoWC_; }

  ZTOptionPopup* paramStylePopup() const { return paramStylePopup_; }
  ZTOptionPopup* paramScalePopup() const { return paramScalePopup_; }
  ZTOptionPopup* paramGPUPopup() const { return paramGPUPopup_; }
  MouseOverButton* paramStyleInfoBtn() const { return paramStyleInfoBtn_; }
  QLabel* paramStyleTipLabel() const { return paramStyleTipLabel_; }
  QWidget* customResolutionContainer() const { return customResolutionContainer_; }
  LStepperField* customWidthStepperField() const { return customWidthStepperField_; }
  LStepperField* customHeightStepperField() const { return customHeightStepperField_; }
  ZTSliderBar* strengthSlider() const { return strengthSlider_; }
  LStepperField* strengthField() const { return strengthField_; }
  MouseOverButton* turboCheckBtn() const { return turboCheckBtn_; }
  MouseOverButton* performanceCheckBtn() const { return performanceCheckBtn_; }
  double scalePopupPadding() const;

 private:
  std::string confString(const char* key) const;
  void setScalePadding(double padding);
  void setEnabledControls(bool enabled);
  void applyHeight(int scale);

  std::shared_ptr<AppConfWrapper> conf_;
  std::shared_ptr<ZTSuperResolutionModelSource> models_;
  std::function<void()> presentDetails_;
  ZTModelInfoWndController* modelInfoWC_ = nullptr;
  std::vector<std::string> styleNames_;

  QLabel* paramStyleLabel_;
  QWidget* paramStyleContainer_;
  ZTOptionPopup* paramStylePopup_;
  MouseOverButton* paramStyleInfoBtn_;
  QLabel* paramStyleTipLabel_;
  QLabel* paramScaleLabel_;
  QWidget* paramScaleContainer_;
  ZTOptionPopup* paramScalePopup_;
  QWidget* customResolutionContainer_;
  LStepperField* customWidthStepperField_;
  LStepperField* customHeightStepperField_;
  QLabel* paramGPULabel_;
  QWidget* paramGPUContainer_;
  ZTOptionPopup* paramGPUPopup_;
  QWidget* paramSplitLine_;
  QWidget* paramSplitLine2_;
  QLabel* strengthTitleLabel_;
  ZTSliderBar* strengthSlider_;
  LStepperField* strengthField_;
  QLabel* strengthTipLabel_;
  MouseOverButton* performanceCheckBtn_;
  QLabel* performanceTipLabel_;
  MouseOverButton* turboCheckBtn_;
  QLabel* turboTipLabel_;
};
