#pragma once
// ZTOptionBaseViewController: the common base of the option panels in the main window's property
// area. A panel is a header row (icon, title, edit-state dot, enable check, fold button) above a
// parameter container of the panel's own controls. The base folds and unfolds the container,
// keeps the header's images and tells the host "PropertyContainerSizeDidChange" after each fold.
// Every setting lives in the current block behind mainPlayer; a panel only shows it.
//
// Threads: main thread only.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

#include "model_mgr/ZTModelFileProblem.h"

class LCircleView;
class LSegmentedControl;
class MouseOverButton;
class QAbstractButton;
class ZTClickEventView;
class ZTPreviewPlayerWrapper;

class ZTOptionBaseViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeaderHeight = 32;

  // The player wrapper is the host's; it outlives the panel.
  explicit ZTOptionBaseViewController(ZTPreviewPlayerWrapper* player, QWidget* parent = nullptr);

  bool isParamsFold() const { return paramsFold_; }
  ZTPreviewPlayerWrapper* mainPlayer() const { return mainPlayer_; }
  QString effectID() const { return effectID_; }
  void setEffectID(const QString& id) { effectID_ = id; }

  MouseOverButton* optionEnableCheck() const { return optionEnableCheck_; }
  MouseOverButton* paramFoldExpandBtn() const { return paramFoldExpandBtn_; }
  QLabel* optionIconView() const { return optionIconView_; }
  QLabel* optionTitleLabel() const { return optionTitleLabel_; }
  ZTClickEventView* optionHeaderContainer() const { return optionHeaderContainer_; }
  QWidget* optionParamsContainer() const { return optionParamsContainer_; }
  LCircleView* editStateView() const { return editStateView_; }

  void updateOptionTitle(const QString& title);
  // An enhancement without an installed model cannot be switched on (one already on can still be
  // switched off); its title and the switch's tip say so, and a click on the switch tells why.
  // problem: why it is not installed (ZTModelTypeProblem); files that are there but cannot be used
  // are told so, not as missing.
  // advice: what mends a model that cannot be used (the start's, when it gave one); empty for the
  // set-up's.
  void showModelInstalled(bool installed, const QString& title, ZTModelFileProblem problem = ZTModelFileProblem::kMissing,
                          const QString& advice = QString());
  bool modelInstalled() const { return modelInstalled_; }
  // With a reason, the enhancement cannot be turned on for this file: the check can only be
  // switched off, and says why (its tooltip, and an alert when it is clicked).
  void setBlockedReason(const QString& title, const QString& reason);
  // The fold button shows the fold state; any other button the check images of its own state.
  void updateCheckStateImage(QAbstractButton* button);
  LSegmentedControl* segmentedControlAtFrame(const QRect& frame, const QStringList& titles, const QVariantList& icons);

  virtual void refreshOptionDatas() {}
  virtual void refreshEnableState(bool) {}
  virtual void handleHeightChange() {}
  virtual void enableCheckBtnAction(QAbstractButton* sender);

  void clickEventAction();
  virtual void toggleExpandOrFoldAction(QAbstractButton* sender);

  // The panel's height as the host stacks it.
  int viewHeight() const { return height(); }
  void setViewHeight(int height);
  // A plain-text label at frame: option texts are never markup.
  static QLabel* makePlainLabel(QWidget* parent, const QString& text, const QRect& frame);
  // Makes a two-state button that flips its state on a click, then runs action.
  MouseOverButton* makeCheckButton(QWidget* parent, std::function<void(MouseOverButton*)> action);
  // A "Reset" button at frame, widened when its translated title needs more room.
  static MouseOverButton* makeResetButton(QWidget* parent, const QRect& frame);
  // Gives an option's help text the panels' small help font.
  static void setHelpFont(QWidget* help);

 protected:
  // Sizes the parameter container to the view's height less the header's.
  void setParamsHeight(int viewHeight);
  void layoutHeader();
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Where the unfolded container sits: its bottom gap, and the height added to header and container.
  QRect unfoldedParamsFrame() const;
  int paramsBottomInset_ = 0;
  int extraUnfoldedHeight_ = 0;

  ZTPreviewPlayerWrapper* mainPlayer_;
  bool paramsFold_ = false;
  bool modelInstalled_ = true;
  bool modelUnusable_ = false;  // not installed: its files are there but cannot be used
  QString unusableAdvice_;      // what mends it, when the start said
  QString modelTitle_;  // the enhancement's name while its model is missing
  // Why the enhancement cannot be turned on for this file, if it cannot (shown by the check).
  QString blockedReason_;
  MouseOverButton* optionEnableCheck_;
  MouseOverButton* paramFoldExpandBtn_;
  QLabel* optionIconView_;
  QLabel* optionTitleLabel_;
  ZTClickEventView* optionHeaderContainer_;
  QWidget* optionParamsContainer_;
  LCircleView* editStateView_;
  QString effectID_;
};

// Qt's y runs down: a rectangle given from the bottom-left of a parent of height parentHeight.
QRect ZTFlippedRect(double x, double y, double width, double height, double parentHeight);
