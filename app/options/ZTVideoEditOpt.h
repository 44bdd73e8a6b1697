#pragma once
// ZTVideoEditOpt: the "Edit" panel. Rotation, flips, crop ratio and on-screen crop, forced
// deinterlacing, and the video and audio streams used. Every value is the current block's.
// The audio pop-up holds one track row per stream (its check box adds or removes the stream,
// a click on the row beside the box makes it the current one) and, with two or more streams, a
// tool row whose tri-state "Select All" selects or deselects all and whose "Reset" goes back to
// the block's default choice.
//
// Threads: main thread only.

#include <QStringList>

#include <optional>

#include "options/ZTOptionBaseViewController.h"

class QPushButton;
class VEToolItemView;
class VETrackItemView;
class ZTOptionPopup;

class ZTVideoEditOpt : public ZTOptionBaseViewController {
  Q_OBJECT

 public:
  static constexpr int kAudioCheckTagBase = 1200;

  explicit ZTVideoEditOpt(ZTPreviewPlayerWrapper* player, QWidget* parent = nullptr);

  void refreshOptionDatas() override;
  void refreshEnableState(bool enabled) override;
  void enableCheckBtnAction(QAbstractButton* sender) override;
  void handleHeightChange() override;

  void rotateAndFlipButtonAction(QAbstractButton* sender);
  void editCropButtonAction();
  void rotateFlipResetBtnAction();
  void cropResetBtnAction();
  void cropRatioPopupButtonAction();
  void forceDeinterlacingCheckButtonAction(MouseOverButton* sender);
  void selectVideoTrackAction();
  void selectAudioTrackAction(int itemIndex);
  // tag: kAudioCheckTagBase + stream index.
  void audioTrackItemCheckButtonAction(int tag, bool on);
  // state: 1 on, 0 off, -1 mixed (taken as on).
  void audioTrackOperationButtonSelectAll(int state);
  void audioTrackOperationButtonReset();

  void setupCropRatio();
  void setupOperationButtonsImage();
  void updateCropEditButtonImages();
  void reloadCropInfos();
  void setupTrackInfos();
  void refreshAudioTrackToolItemViewState();
  void refreshAudioTrackItemState();
  void refreshAudioPopupTitle();

  // The tool row's select-all state (1, 0, -1), or 2 without a tool row.
  int selectAllState() const;
  bool audioRowChecked(int stream) const;

  MouseOverButton* rotateButton() const { return rotateButton_; }
  MouseOverButton* horizontalFlipButton() const { return horizontalFlipButton_; }
  MouseOverButton* verticalFlipButton() const { return verticalFlipButton_; }
  MouseOverButton* rotateFlipResetBtn() const { return rotateFlipResetBtn_; }
  MouseOverButton* cropResetBtn() const { return cropResetBtn_; }
  MouseOverButton* editCropButton() const { return editCropButton_; }
  MouseOverButton* deinterlaceButton() const { return deinterlaceButton_; }
  ZTOptionPopup* cropRatioPopup() const { return cropRatioPopup_; }
  ZTOptionPopup* videoTrackPopup() const { return videoTrackPopup_; }
  ZTOptionPopup* audioTrackPopup() const { return audioTrackPopup_; }
  // The audio pop-up's tool row (two or more streams), else null.
  VEToolItemView* audioToolItemView() const;
  // The audio pop-up's row of that stream, else null.
  VETrackItemView* audioTrackItemView(int stream) const;
  QLabel* croppedResolutionLabel() const { return croppedResolutionLabel_; }
  QWidget* splitLine() const { return splitLine_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* splitLine_;
  QLabel* rotateAndFlipTitleLabel_;
  QLabel* operationTitleLabel_;
  MouseOverButton* rotateButton_;
  MouseOverButton* horizontalFlipButton_;
  MouseOverButton* verticalFlipButton_;
  MouseOverButton* rotateFlipResetBtn_;
  QLabel* cropTitleLabel_;
  QLabel* cropRatioTitleLabel_;
  ZTOptionPopup* cropRatioPopup_;
  QLabel* croppedResolutionLabel_;
  MouseOverButton* editCropButton_;
  MouseOverButton* cropResetBtn_;
  MouseOverButton* deinterlaceButton_;
  QLabel* multiTracksTitleLabel_;
  QLabel* videoTrackLabel_;
  ZTOptionPopup* videoTrackPopup_;
  QLabel* audioTrackLabel_;
  ZTOptionPopup* audioTrackPopup_;
  int audioStreams_ = 0;
  // The stream names the audio rows were built for; none before the first build.
  std::optional<QStringList> builtAudioNames_;
  bool hasToolRow_ = false;
};
