#pragma once
// ZTFrameInsertionOpt: the "Frame Interpolation" panel. Switches the current file's frame
// interpolation and sets its target rate, or in slow-motion mode its slow-down factor.
//
// Threads: main thread only.

#include "options/ZTOptionBaseViewController.h"

class ZTOptionPopup;

class ZTFrameInsertionOpt : public ZTOptionBaseViewController {
  Q_OBJECT

 public:
  explicit ZTFrameInsertionOpt(ZTPreviewPlayerWrapper* player, QWidget* parent = nullptr);

  void refreshOptionDatas() override;
  void enableCheckBtnAction(QAbstractButton* sender) override;
  void handleHeightChange() override;

  void setupInterpolationPopupButtonItems();
  void setupWithCheckState();
  void refreshOptionEnableStatus(bool enabled);
  void onSlowMotionCheckButtonAction(MouseOverButton* sender);
  void interpolationFPSChangeAction();
  void menuWillOpen();
  bool validateMenuItem(ZTOptionPopup* popup, int index);
  // The list rate nearest to rate; a tie keeps the lower one.
  static int nearestListRate(double rate);

  double curFps() const { return curFps_; }
  int doubleFPS() const { return doubleFPS_; }
  QLabel* interpolationFPSLabel() const { return interpolationFPSLabel_; }
  ZTOptionPopup* interpolationFPSPopup() const { return interpolationFPSPopup_; }
  MouseOverButton* slowMotionCheckBtn() const { return slowMotionCheckBtn_; }
  QLabel* slowMotionTipLabel() const { return slowMotionTipLabel_; }
  QWidget* splitLine() const { return splitLine_; }

 private:
  QWidget* splitLine_;
  QLabel* interpolationFPSLabel_;
  ZTOptionPopup* interpolationFPSPopup_;
  MouseOverButton* slowMotionCheckBtn_;
  QLabel* slowMotionTipLabel_;
  double curFps_ = 0;
  int doubleFPS_ = 0;
};
