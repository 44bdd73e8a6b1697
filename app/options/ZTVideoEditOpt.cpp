/*
 * Builds the panel's controls at fixed coordinates, forwards the user's actions to the player
 * wrapper and loads the controls from it. refreshOptionDatas reads the whole state; the rotate,
 * crop-edit and audio actions change the player first and then reread only the parts they affect,
 * so the widgets show what the player holds rather than what was clicked. Three fields describe
 * the audio menu as it was last built: audioStreams_, builtAudioNames_ and hasToolRow_. Only
 * setupTrackInfos writes them, so it has to run before the other audio methods can find any rows.
 * The player pointer may be null, and the methods test it before use.
 */
#include "options/ZTVideoEditOpt.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QListView>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTImageUtilities.h"
#include "Utilities/ZTRoundedRectImage.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTMenuItemView.h"
#include "options/ZTOptionPopup.h"
#include "others/ZEBlockWrapper.h"
#include "others/ZTPreviewPlayerWrapper.h"
#include "others/ZTResourceNode.h"

namespace {

constexpr const char* kTag = "options/ZTVideoEditOpt";
constexpr int kInfo = 1;

}  // namespace

ZTVideoEditOpt::ZTVideoEditOpt(ZTPreviewPlayerWrapper* player, QWidget* parent) : ZTOptionBaseViewController(player, parent) {
  QWidget* box = optionParamsContainer_;
  // The rows below are placed by absolute coordinates inside this height, and setViewHeight
  // further down adds the header to it. A further row needs this number raised as well as its own
  // geometry.
  box->resize(box->width(), 236);
  splitLine_ = new QWidget(this);
  rotateAndFlipTitleLabel_ = makePlainLabel(box, ZTLocalizedString("Rotate & Flip:"), QRect(12, 6, 200, 16));
  operationTitleLabel_ = makePlainLabel(box, ZTLocalizedString("Operate"), QRect(12, 30, 70, 16));
  rotateButton_ = new MouseOverButton(box);
  rotateButton_->setGeometry(88, 26, 32, 24);
  horizontalFlipButton_ = new MouseOverButton(box);
  horizontalFlipButton_->setGeometry(126, 26, 32, 24);
  verticalFlipButton_ = new MouseOverButton(box);
  verticalFlipButton_->setGeometry(164, 26, 32, 24);
  rotateFlipResetBtn_ = makeResetButton(box, QRect(204, 28, 20, 20));
  cropTitleLabel_ = makePlainLabel(box, ZTLocalizedString("Crop"), QRect(12, 60, 100, 16));
  cropRatioTitleLabel_ = makePlainLabel(box, ZTLocalizedString("Crop Ratio"), QRect(12, 84, 70, 16));
  cropRatioPopup_ = new ZTOptionPopup(box);
  cropRatioPopup_->setGeometry(88, 80, 120, 25);
  croppedResolutionLabel_ = makePlainLabel(box, QString(), QRect(12, 112, 120, 16));
  editCropButton_ = new MouseOverButton(box);
  editCropButton_->setGeometry(140, 108, 90, 24);
  // Its title is white: on the panel's own light ground it needs a dark face to be read.
  editCropButton_->setImagePosition(MouseOverButton::kImageOverlaps);
  {
    // The faces are drawn at the button's current size, 90 by 24, so the geometry must be set
    // before this block. Nothing here redraws them if the button is resized later.
    const QSize face = editCropButton_->size();
    const QImage normal = ZTRoundedRectImage(ZTNamedColor("TaskOperationNormalBGNor"), face.width(), face.height(), 3);
    editCropButton_->setNormalImage(normal);
    editCropButton_->setImage(normal);
    editCropButton_->setMouseoverImage(ZTRoundedRectImage(ZTNamedColor("ApplicationThemeColorBlue"), face.width(), face.height(), 3));
    editCropButton_->setAlternateImage(ZTRoundedRectImage(ZTNamedColor("ApplicationThemeColorBlue").darker(130), face.width(), face.height(), 3));
  }
  cropResetBtn_ = makeResetButton(box, QRect(236, 110, 20, 20));
  deinterlaceButton_ = makeCheckButton(box, [this](MouseOverButton* b) { forceDeinterlacingCheckButtonAction(b); });
  multiTracksTitleLabel_ = makePlainLabel(box, ZTLocalizedString("Multiple Tracks"), QRect(12, 166, 200, 16));
  videoTrackLabel_ = makePlainLabel(box, ZTLocalizedString("Video Stream"), QRect(12, 190, 90, 16));
  videoTrackPopup_ = new ZTOptionPopup(box);
  videoTrackPopup_->setGeometry(106, 186, 160, 25);
  audioTrackLabel_ = makePlainLabel(box, ZTLocalizedString("Audio Stream"), QRect(12, 216, 90, 16));
  audioTrackPopup_ = new ZTOptionPopup(box);
  audioTrackPopup_->setGeometry(106, 212, 160, 25);
  setViewHeight(kHeaderHeight + box->height());

  updateCropEditButtonImages();
  updateOptionTitle(ZTLocalizedString("Edit"));
  deinterlaceButton_->setTitle(ZTLocalizedString("Force Deinterlace"));
  // The width is measured from the title, so setTitle has to come first. A title 120 wide gives a
  // button 145 wide; the extra 25 does not depend on the language.
  deinterlaceButton_->setGeometry(12, 140, QFontMetrics(deinterlaceButton_->font()).horizontalAdvance(deinterlaceButton_->title()) + 25, 20);
  setupCropRatio();

  // One handler serves the three buttons; each connection captures its own pointer, which
  // rotateAndFlipButtonAction compares to tell them apart.
  for (MouseOverButton* b : {rotateButton_, horizontalFlipButton_, verticalFlipButton_})
    connect(b, &QAbstractButton::clicked, this, [this, b] { rotateAndFlipButtonAction(b); });
  connect(rotateFlipResetBtn_, &QAbstractButton::clicked, this, &ZTVideoEditOpt::rotateFlipResetBtnAction);
  connect(cropResetBtn_, &QAbstractButton::clicked, this, &ZTVideoEditOpt::cropResetBtnAction);
  connect(editCropButton_, &QAbstractButton::clicked, this, &ZTVideoEditOpt::editCropButtonAction);
  connect(cropRatioPopup_, &ZTOptionPopup::popupAction, this, &ZTVideoEditOpt::cropRatioPopupButtonAction);
  connect(videoTrackPopup_, &ZTOptionPopup::popupAction, this, &ZTVideoEditOpt::selectVideoTrackAction);
  connect(audioTrackPopup_, &ZTOptionPopup::popupAction, this, [this] {
    // The menu ends with a row that is not a stream ("No audio track", "No audio selected" or the
    // tool row), and the upper bound keeps it from being selected as one. With three named
    // streams, rows 0 to 2 pass and row 3 does not. The title is refreshed in either case, so
    // after a click on that last row the pop-up names the player's stream again.
    const int index = audioTrackPopup_->currentIndex();
    if (index >= 0 && index < audioStreams_) selectAudioTrackAction(index);
    refreshAudioPopupTitle();
  });

  // handleHeightChange comes last because it places the split line by the panel's height and shows
  // it by paramsFold_, both of which the fold action may have changed.
  toggleExpandOrFoldAction(paramFoldExpandBtn_);
  setupOperationButtonsImage();
  handleHeightChange();
}

void ZTVideoEditOpt::resizeEvent(QResizeEvent* event) {
  ZTOptionBaseViewController::resizeEvent(event);
  // A stream's name (number, size, length, language) is long: its pop-up takes the panel's width,
  // ending where it ends in the narrowest panel, 2 points inside the parameters' box.
  const int right = width() - 12 - 2;
  // With the pop-ups at x 106, a panel 400 wide gives 386 - 106 = 280. A panel 280 wide gives 266
  // - 106 = 160, the width set in the constructor, and a narrower one stays at 160 instead of
  // shrinking further.
  for (ZTOptionPopup* popup : {videoTrackPopup_, audioTrackPopup_})
    popup->resize(std::max(160, right - popup->x()), popup->height());
}

void ZTVideoEditOpt::handleHeightChange() {
  // The line sits on the panel's last row of pixels, so it must be placed again whenever the
  // height changes. It shows only while paramsFold_ is true.
  splitLine_->setGeometry(0, height() - 1, width(), 1);
  splitLine_->setVisible(paramsFold_);
}

void ZTVideoEditOpt::setupCropRatio() {
  cropRatioPopup_->clear();
  // Each item's tag is the ratio code itself, 0 to 8. cropRatioPopupButtonAction sends that tag to
  // the player and refreshOptionDatas selects by it, so neither depends on the order of the items.
  for (int code = 0; code <= 8; ++code) cropRatioPopup_->addItemWithTag(ZTPreviewPlayerWrapper::displayOfCropRatio(code), code);
}

void ZTVideoEditOpt::setupOperationButtonsImage() {
  const std::pair<MouseOverButton*, const char*> buttons[] = {
      {rotateButton_, "ZMOptionRotateIcon"}, {horizontalFlipButton_, "ZMOptionHorizontalFlip"}, {verticalFlipButton_, "ZMOptionVerticalFlip"}};
  // The image names are the base plus a suffix: "ZMOptionRotateIcon" gives "ZMOptionRotateIconNor"
  // for the first image and "ZMOptionRotateIconOn" for the other two.
  for (const auto& [button, icon] : buttons) {
    const QString base = icon;
    button->setImagesNamed(base + "Nor", base + "On", base + "On");
  }
}

void ZTVideoEditOpt::updateCropEditButtonImages() {
  // Asks the player for its state, so a caller that starts or ends crop editing must do that
  // before calling this. Without a player the title is "Adjust Crop".
  const bool editing = mainPlayer_ && mainPlayer_->isInCropState();
  editCropButton_->setupTitle(ZTLocalizedString(editing ? "Confirm" : "Adjust Crop"), ZTNamedColor("ButtonTitleColorNor"));
}

void ZTVideoEditOpt::reloadCropInfos() {
  cropResetBtn_->setHidden(!(mainPlayer_ && mainPlayer_->isCropEdited()));
  rotateFlipResetBtn_->setHidden(!(mainPlayer_ && mainPlayer_->isFlipAndRotated()));
  QSizeF size = mainPlayer_ ? mainPlayer_->croppedVideoResolution() : QSizeF(0, 0);
  // Only a size with both sides zero counts as no cropped size. The label then shows the current
  // resource's own resolution, or stays empty without a resource. Fractions are cut, not rounded:
  // 1279.6 by 720 is shown as 1279 by 720.
  if (size.width() == 0 && size.height() == 0) {
    auto node = mainPlayer_ ? mainPlayer_->currentResource() : nullptr;
    croppedResolutionLabel_->setText(node ? ZTResolutionText(std::trunc(node->resolution().width()), std::trunc(node->resolution().height()))
                                          : QString());
    return;
  }
  croppedResolutionLabel_->setText(ZTResolutionText(std::trunc(size.width()), std::trunc(size.height())));
}

VEToolItemView* ZTVideoEditOpt::audioToolItemView() const {
  // The tool row is found by position, so it has to stay the last item of the menu. hasToolRow_
  // guards the lookup, because in a menu with fewer than two streams the last item carries no tool
  // view.
  return hasToolRow_ ? qobject_cast<VEToolItemView*>(audioTrackPopup_->itemView(audioTrackPopup_->count() - 1)) : nullptr;
}

VETrackItemView* ZTVideoEditOpt::audioTrackItemView(int stream) const {
  // Looked up by tag, not by position, since a stream with an empty name gets no row and the rows
  // after it move up. Callers must expect null for such a stream.
  return qobject_cast<VETrackItemView*>(audioTrackPopup_->itemView(audioTrackPopup_->indexOfTag(kAudioCheckTagBase + stream)));
}

void ZTVideoEditOpt::setupTrackInfos() {
  videoTrackPopup_->clear();
  const int videos = mainPlayer_ ? mainPlayer_->numberOfVideoTracks() : 0;
  for (int i = 0; i < videos; ++i) {
    const QString name = mainPlayer_->videoTrackNameAtIndex(i);
    // The tag keeps the stream's number when an unnamed stream is skipped. If stream 1 of three
    // has no name, the second item has index 1 but tag 2.
    if (!name.isEmpty()) videoTrackPopup_->addItemWithTag(name, i);
  }
  videoTrackPopup_->setEnabled(videos > 0);
  const int currentVideo = mainPlayer_ ? mainPlayer_->currentVideoTrackIndex() : kZTNotFound;
  if (currentVideo != kZTNotFound) videoTrackPopup_->selectItemWithTag(currentVideo);

  audioStreams_ = mainPlayer_ ? mainPlayer_->numberOfAudioTracks() : 0;
  QStringList names;
  // Unnamed streams are kept in this list, so position i is always stream i, and a name that
  // becomes empty or appears later also counts as a change that rebuilds the menu.
  for (int i = 0; i < audioStreams_; ++i) names << mainPlayer_->audioTrackNameAtIndex(i);
  // The same streams keep their rows and only take the block's choice: a refresh the user's
  // own click causes must not rebuild the menu under the pointer.
  if (builtAudioNames_ && *builtAudioNames_ == names) {
    refreshAudioTrackItemState();
    audioTrackPopup_->setEnabled(audioStreams_ > 0);
    refreshAudioTrackToolItemViewState();
    refreshAudioPopupTitle();
    return;
  }
  // The optional tells "never built" from "built for no streams". With a plain list, a first call
  // without audio would compare equal and the "No audio track" row would never be added.
  builtAudioNames_ = names;
  audioTrackPopup_->clear();
  // Cleared before the rebuild, so that going from three streams to one does not leave
  // audioToolItemView looking for a tool row the new menu lacks.
  hasToolRow_ = false;
  const QRect rowFrame(0, 0, audioTrackPopup_->width(), 20);
  if (audioStreams_ == 0) {
    audioTrackPopup_->addItemWithTag(ZTLocalizedString("No audio track"), -1);
  } else {
    // The player needs no test in this branch: audioStreams_ is above zero only when there is one.
    const std::set<int> selected = mainPlayer_->currentAudioSelectedIndexes();
    for (int i = 0; i < audioStreams_; ++i) {
      const QString& name = names[i];
      if (name.isEmpty()) continue;
      const int tag = kAudioCheckTagBase + i;
      audioTrackPopup_->addItemWithTag(name, tag);
      auto* row = new VETrackItemView(rowFrame);
      row->checkBtn()->setChecked(selected.count(i) > 0);
      row->textLabel()->setText(name);
      // A click beside the box closes the menu and makes the stream the current one.
      row->makeMenuItemValidate(true);
      // clicked is emitted for the user's clicks and not by setChecked, so
      // refreshAudioTrackItemState can set the boxes without running this action again.
      connect(row->checkBtn(), &QCheckBox::clicked, this, [this, tag](bool on) { audioTrackItemCheckButtonAction(tag, on); });
      audioTrackPopup_->setItemView(audioTrackPopup_->count() - 1, row);
    }
    // Named so that the pop-up reads it while no stream is selected.
    audioTrackPopup_->addItemWithTag(ZTLocalizedString("No audio selected"), -1);
    const int last = audioTrackPopup_->count() - 1;
    if (audioStreams_ == 1) {
      // The row is disabled and hidden but not removed: refreshAudioPopupTitle still makes the
      // last item current to show its text when the single stream is deselected.
      audioTrackPopup_->setItemEnabled(last, false);
      if (auto* view = qobject_cast<QListView*>(audioTrackPopup_->view())) view->setRowHidden(last, true);
    } else {
      hasToolRow_ = true;
      auto* tools = new VEToolItemView(rowFrame);
      connect(tools->selectAllButton(), &QCheckBox::clicked, this, [this, tools] {
        // Qt has already advanced the box when clicked arrives. A tri-state box goes from
        // unchecked to partially checked, then to checked, then back to unchecked, so a click with
        // nothing selected gives -1 here, which the handler takes as "select all".
        const Qt::CheckState state = tools->selectAllButton()->checkState();
        audioTrackOperationButtonSelectAll(state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? -1 : 0);
      });
      connect(tools->resetAudioTrackBtn(), &QPushButton::clicked, this, &ZTVideoEditOpt::audioTrackOperationButtonReset);
      audioTrackPopup_->setItemView(last, tools);
    }
  }
  audioTrackPopup_->setEnabled(audioStreams_ > 0);
  refreshAudioTrackToolItemViewState();
  refreshAudioPopupTitle();
}

int ZTVideoEditOpt::selectAllState() const {
  VEToolItemView* tools = audioToolItemView();
  if (!tools) return 2;
  const Qt::CheckState state = tools->selectAllButton()->checkState();
  return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? -1 : 0;
}

bool ZTVideoEditOpt::audioRowChecked(int stream) const {
  VETrackItemView* row = audioTrackItemView(stream);
  // False also when the stream has no row, so false alone does not prove that the player has it
  // deselected.
  return row && row->checkBtn()->isChecked();
}

void ZTVideoEditOpt::refreshAudioTrackToolItemViewState() {
  VEToolItemView* tools = audioToolItemView();
  if (!tools) return;
  const size_t selected = mainPlayer_ ? mainPlayer_->currentAudioSelectedIndexes().size() : 0;
  // With three streams, 0 selected clears the box, 3 checks it, and 1 or 2 show it mixed.
  // setCheckState does not emit clicked, so this does not run the select-all action.
  tools->selectAllButton()->setCheckState(selected == 0                         ? Qt::Unchecked
                                          : selected == size_t(audioStreams_) ? Qt::Checked
                                                                              : Qt::PartiallyChecked);
}

void ZTVideoEditOpt::refreshAudioTrackItemState() {
  const std::set<int> selected = mainPlayer_ ? mainPlayer_->currentAudioSelectedIndexes() : std::set<int>();
  for (int i = 0; i < audioStreams_; ++i)
    if (VETrackItemView* row = audioTrackItemView(i)) row->checkBtn()->setChecked(selected.count(i) > 0);
}

void ZTVideoEditOpt::refreshAudioPopupTitle() {
  const bool any = mainPlayer_ && !mainPlayer_->currentAudioSelectedIndexes().empty();
  // Does nothing when no item bears that text, which leaves the current item as it was.
  auto selectTitled = [this](const QString& title) {
    const int index = audioTrackPopup_->findText(title);
    if (index >= 0) audioTrackPopup_->setCurrentIndex(index);
  };
  if (audioStreams_ == 0) {
    selectTitled(ZTLocalizedString("No audio track"));
  } else if (!any) {
    // The last item bears the text "No audio selected" with one stream or with many, although a
    // tool view covers it in the second case. That is why it can be chosen by position.
    audioTrackPopup_->setCurrentIndex(audioTrackPopup_->count() - 1);
  } else {
    const int current = mainPlayer_->currentAudioTrackIndex();
    // Streams are selected but none is current: the first selected one names the pop-up.
    const int shown = current == kZTNotFound ? *mainPlayer_->currentAudioSelectedIndexes().begin() : current;
    const int index = audioTrackPopup_->indexOfTag(kAudioCheckTagBase + shown);
    if (index >= 0) audioTrackPopup_->setCurrentIndex(index);
  }
  // Orange marks that no stream is selected, which includes a file without audio.
  audioTrackPopup_->cell()->titleColor = ZTNamedColor(any ? "OptionPopupButtonTitleColor" : "ApplicationThemeColorOrange");
  audioTrackPopup_->update();
}

void ZTVideoEditOpt::audioTrackItemCheckButtonAction(int tag, bool on) {
  // Tag 1202 is stream 2. The tag is fixed when the row is built, so it stays right however the
  // rows are ordered.
  const int stream = tag - kAudioCheckTagBase;
  if (mainPlayer_) {
    if (on)
      mainPlayer_->setAudioIndexSelected(stream);
    else
      mainPlayer_->setAudioIndexDeselected(stream);
  }
  ZTLogPrint(kInfo, kTag, __LINE__, "Set audio track at %ld %s.", long(stream), on ? "Selected" : "Deselected");
  // The boxes are set again from the player, so they follow its selection even where it differs
  // from the click.
  refreshAudioTrackItemState();
  refreshAudioTrackToolItemViewState();
  refreshAudioPopupTitle();
}

void ZTVideoEditOpt::selectAudioTrackAction(int itemIndex) {
  ZTLogPrint(kInfo, kTag, __LINE__, "Select audio track index : %ld.", long(itemIndex));
  if (mainPlayer_) {
    // The stream is made current and then also added to the selection. The pop-up's title is not
    // touched here: the constructor's popupAction handler refreshes it afterwards, and another
    // caller has to do so itself.
    mainPlayer_->selectAudioTrackAtIndex(itemIndex);
    mainPlayer_->setAudioIndexSelected(itemIndex);
  }
  refreshAudioTrackItemState();
  refreshAudioTrackToolItemViewState();
}

void ZTVideoEditOpt::audioTrackOperationButtonSelectAll(int state) {
  const bool all = state != 0;
  // A mixed box is first set on: the whole group is then chosen.
  if (VEToolItemView* tools = audioToolItemView(); tools && state == -1) tools->selectAllButton()->setCheckState(Qt::Checked);
  if (mainPlayer_) {
    if (all)
      mainPlayer_->selectAllAudioIndex();
    else
      mainPlayer_->deselectAllAudioIndex();
  }
  ZTLogPrint(kInfo, kTag, __LINE__, "Audio track operation button action.\n%s", all ? "Select All Tracks" : "Deselect All Tracks.");
  refreshAudioTrackItemState();
  refreshAudioTrackToolItemViewState();
  refreshAudioPopupTitle();
}

void ZTVideoEditOpt::audioTrackOperationButtonReset() {
  if (mainPlayer_) mainPlayer_->resetAudioTrackSelection();
  refreshAudioTrackItemState();
  refreshAudioTrackToolItemViewState();
  refreshAudioPopupTitle();
}

void ZTVideoEditOpt::selectVideoTrackAction() {
  const int index = videoTrackPopup_->currentIndex();
  ZTLogPrint(kInfo, kTag, __LINE__, "Select video track index : %ld.", long(index));
  // The player is given the tag, which is the stream's number; the index logged above is only the
  // item's place in the menu.
  if (mainPlayer_) mainPlayer_->selectVideoTrackAtIndex(videoTrackPopup_->selectedTag());
}

void ZTVideoEditOpt::rotateAndFlipButtonAction(QAbstractButton* sender) {
  if (mainPlayer_) {
    if (sender == rotateButton_) {
      mainPlayer_->rotateAction();
      ZTLogPrint(kInfo, kTag, __LINE__, "Rotate action.");
    } else if (sender == horizontalFlipButton_) {
      mainPlayer_->horizontalFlipAction();
      ZTLogPrint(kInfo, kTag, __LINE__, "Horizontal flip action.");
    } else if (sender == verticalFlipButton_) {
      mainPlayer_->verticalFlipAction();
      ZTLogPrint(kInfo, kTag, __LINE__, "Vertical flip action.");
    }
  }
  // Turning or flipping may change both the resolution shown and whether the reset button is
  // needed, so both are reread. An unknown sender changes nothing and only causes this reread.
  reloadCropInfos();
}

void ZTVideoEditOpt::editCropButtonAction() {
  if (!mainPlayer_) return;
  // One button both starts and ends crop editing, and the player's state decides which. The ratio
  // can be chosen only in between, so its pop-up is switched together with the state.
  if (!mainPlayer_->isInCropState()) {
    ZTLogPrint(kInfo, kTag, __LINE__, "Enter crop edit state.");
    mainPlayer_->beginEditCrop();
    cropRatioPopup_->setEnabled(true);
  } else {
    ZTLogPrint(kInfo, kTag, __LINE__, "Exit crop edit state.");
    mainPlayer_->finishEditCrop(true);
    cropRatioPopup_->setEnabled(false);
  }
  // Has to follow beginEditCrop or finishEditCrop, since the title is chosen from the state they
  // leave behind.
  updateCropEditButtonImages();
  reloadCropInfos();
}

void ZTVideoEditOpt::rotateFlipResetBtnAction() {
  if (mainPlayer_) mainPlayer_->resetFlipAndRotate();
  ZTLogPrint(kInfo, kTag, __LINE__, "Reset rotate and flip.");
}

void ZTVideoEditOpt::cropResetBtnAction() {
  if (mainPlayer_) mainPlayer_->resetCropRectInfo();
  ZTLogPrint(kInfo, kTag, __LINE__, "Reset crop.");
}

void ZTVideoEditOpt::cropRatioPopupButtonAction() {
  const int tag = cropRatioPopup_->selectedTag();
  ZTLogPrint(kInfo, kTag, __LINE__, "Update crop ratio value %u", unsigned(tag));
  if (mainPlayer_) mainPlayer_->setCurrentCropRatio(tag);
}

void ZTVideoEditOpt::forceDeinterlacingCheckButtonAction(MouseOverButton* sender) {
  // The button's state is taken as the new value; nothing here flips it, so a caller must set the
  // state before calling.
  const bool on = sender->state() == 1;
  ZTLogPrint(kInfo, kTag, __LINE__, "Update force deinterlace %s.", on ? "enabled" : "disable");
  if (mainPlayer_) mainPlayer_->setForceDeinterlace(on);
  updateCheckStateImage(sender);
}

void ZTVideoEditOpt::refreshEnableState(bool e) {
  for (QWidget* w : std::initializer_list<QWidget*>{rotateAndFlipTitleLabel_, rotateButton_, horizontalFlipButton_, verticalFlipButton_,
                                                    cropTitleLabel_, croppedResolutionLabel_, editCropButton_})
    w->setEnabled(e);
  // The title's colour is given along with its text, so the same text is set again just to change
  // the colour.
  editCropButton_->setupTitle(editCropButton_->title(), ZTNamedColor(e ? "ButtonTitleColorNor" : "ButtonTitleColorDis"));
  // Needs the panel on, a player, and a crop being edited; enabling the panel alone leaves the
  // ratio pop-up off.
  cropRatioPopup_->setEnabled(e && mainPlayer_ && mainPlayer_->isInCropState());
  for (QWidget* w : std::initializer_list<QWidget*>{deinterlaceButton_, videoTrackLabel_, videoTrackPopup_, audioTrackLabel_, audioTrackPopup_})
    w->setEnabled(e);
}

void ZTVideoEditOpt::enableCheckBtnAction(QAbstractButton*) {
  const bool f = optionEnableCheck_->state() == 1;
  ZTLogPrint(kInfo, kTag, __LINE__, "Update video edit %s.", f ? "enabled" : "disable");
  if (mainPlayer_) mainPlayer_->setCropEnabled(f);
  refreshEnableState(f);
  updateCheckStateImage(optionEnableCheck_);
  // Comes after refreshEnableState, which turns the ratio pop-up on if the player is in its crop
  // state; switching the panel on or off leaves it disabled in either case.
  cropRatioPopup_->setEnabled(false);
  // Toggles only when the fold state does not suit the new setting: switched on while paramsFold_
  // is true, or switched off while it is false. In the other two cases the panel stays as it is.
  if (f == paramsFold_) toggleExpandOrFoldAction(paramFoldExpandBtn_);
}

void ZTVideoEditOpt::refreshOptionDatas() {
  // Without a player every flag read here counts as false and the ratio falls back to code 0, so
  // the panel shows as switched off.
  const bool on = mainPlayer_ && mainPlayer_->cropEnabled();
  optionEnableCheck_->setState(on ? 1 : 0);
  updateCheckStateImage(optionEnableCheck_);
  refreshEnableState(on);
  deinterlaceButton_->setState(mainPlayer_ && mainPlayer_->isForceDeinterlace() ? 1 : 0);
  updateCheckStateImage(deinterlaceButton_);
  reloadCropInfos();
  setupTrackInfos();
  updateCropEditButtonImages();
  cropRatioPopup_->selectItemWithTag(mainPlayer_ ? mainPlayer_->currentCropRatio() : 0);
  const bool edited = mainPlayer_ && mainPlayer_->isCropEdited();
  const bool turned = mainPlayer_ && mainPlayer_->isFlipAndRotated();
  cropResetBtn_->setHidden(!edited);
  rotateFlipResetBtn_->setHidden(!turned);
  // Edits made earlier do not count while the panel is off: a rotated picture shows this view only
  // when cropEnabled is true as well.
  editStateView_->setVisible((edited || turned) && on);
}
