/*
 * Runs a panel of nine colour adjustments and a restore amount, each with a reset button. Rows 0
 * and 1 use a single coloured slider; the other seven, and the restore row, pair a bar with a
 * number field that follow each other. A user edit goes from the widget into the player and then
 * updates which reset buttons show; the bars and fields also call refreshScreen. In the other
 * direction, refreshOptionDatas copies the player's limits and values into the widgets. One row
 * index addresses the widgets, the name lists and the player's adjustments, so all of them must
 * keep the same order.
 */
#include "options/ZTColorEditorOpt.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "Utilities/ZTAssets.h"
#include "Utilities/ZTUtilities.h"
#include "custom-ui/ColorUICustomSlider.h"
#include "custom-ui/LCircleView.h"
#include "custom-ui/LStepperField.h"
#include "custom-ui/MouseOverButton.h"
#include "custom-ui/ZTSliderBar.h"
#include "others/ZTPreviewPlayerWrapper.h"

namespace {

constexpr const char* kTag = "options/ZTColorEditorOpt";
constexpr int kInfo = 1;
// Indexed by row, like kKeys and the player's adjustment numbers. Both lists need kCount entries,
// because the loops index them up to kCount without checking their length.
constexpr const char* kNames[] = {"Temperature", "Tint", "Exposure", "Contrast", "Saturation", "Highlights", "Shadows", "Whites", "Blacks"};
constexpr const char* kKeys[] = {"temperature", "tint", "exposure", "contrast", "saturation", "highlights", "shadows", "whites", "blacks"};
constexpr int kRowHeight = 30;

// The track of the temperature and tint sliders: the scale the adjustment moves along, from its
// minimum (left) through neutral to its maximum, dark enough for the slider's white text.
QImage ColourScale(const QColor& low, const QColor& high) {
  // The colour changes only from left to right, so a single row of pixels holds the whole scale.
  QImage image(256, 1, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, image.width(), 0);
  gradient.setColorAt(0, low);
  // The neutral grey sits at the middle, which is where 0 falls on a symmetric range such as -100
  // to 100.
  gradient.setColorAt(0.5, QColor(0x5A, 0x5A, 0x5E));
  gradient.setColorAt(1, high);
  painter.fillRect(image.rect(), gradient);
  return image;
}

}  // namespace

// Creates all the widgets before refreshOptionDatas runs near the end, since that call writes to
// every slider, field and reset button without checking for null.
ZTColorEditorOpt::ZTColorEditorOpt(ZTPreviewPlayerWrapper* player, QWidget* parent) : ZTOptionBaseViewController(player, parent) {
  QWidget* box = optionParamsContainer_;
  // Two extra row heights and 40 pixels make room for the restore controls: (9 + 2) * 30 + 40 =
  // 370.
  const int rows = kCount + 2;
  box->resize(box->width(), rows * kRowHeight + 40);
  for (int i = 0; i < kCount; ++i) {
    const int y = 4 + i * kRowHeight;
    // Rows 0 and 1 get no title, bar or field. Those array entries stay null, so loops that use
    // them must start at row 2.
    if (i < 2) {
      colorSliders_[i] = new ColorUICustomSlider(box);
      colorSliders_[i]->setGeometry(12, y, 230, 26);
      colorSliders_[i]->setTitle(ZTLocalizedString(kNames[i]));
      colorSliders_[i]->setBackground(i == 0 ? ColourScale(QColor(0x2E, 0x5C, 0x9E), QColor(0xA8, 0x74, 0x1A))
                                             : ColourScale(QColor(0x2F, 0x7A, 0x33), QColor(0x8E, 0x2F, 0x8E)));
      connect(colorSliders_[i], &ColorUICustomSlider::action, this, [this, i] { colorEditSliderAction(colorSliders_[i]); });
    } else {
      titles_[i] = new QLabel(ZTLocalizedString(kNames[i]), box);
      titles_[i]->setTextFormat(Qt::PlainText);
      titles_[i]->setGeometry(12, y + 6, 80, 16);
      sliders_[i] = new ZTSliderBar(box);
      sliders_[i]->setGeometry(96, y + 8, 90, 14);
      fields_[i] = new LStepperField(box);
      fields_[i]->setGeometry(192, y + 2, 56, 24);
      fields_[i]->setStepValue(1);
      fields_[i]->setStepperFieldFormat("%.0f");
      connect(sliders_[i], &ZTSliderBar::sliderBarValueChange, this, [this, i](double v) { sliderBarValueChange(sliders_[i], v); });
      // Both signals of the field lead to one handler. The number that comes with stepperField is
      // dropped because the handler reads the value from the field itself.
      LStepperField* f = fields_[i];
      connect(f, &LStepperField::stepperField, this, [this, f](double) { stepperFieldValueDidChanged(f); });
      connect(f, &LStepperField::stepperFieldValueDidChanged, this, [this, f] { stepperFieldValueDidChanged(f); });
    }
    resets_[i] = makeResetButton(box, QRect(252, y + 5, 20, 20));
    connect(resets_[i], &QAbstractButton::clicked, this, [this, i] { paramResetButtonAction(resets_[i]); });
  }
  // The restore area starts at 4 + 9 * 30 + 6 = 280. The tip follows at 312, and Reset All runs
  // from 332 to 354, inside the box height of 370.
  const int ry = 4 + kCount * kRowHeight + 6;
  restoreTitleLabel_ = new QLabel(ZTLocalizedString("Restore Color"), box);
  restoreTitleLabel_->setTextFormat(Qt::PlainText);
  restoreTitleLabel_->setGeometry(12, ry + 6, 80, 16);
  restoreSlider_ = new ZTSliderBar(box);
  restoreSlider_->setGeometry(96, ry + 8, 90, 14);
  restoreField_ = new LStepperField(box);
  restoreField_->setGeometry(192, ry + 2, 56, 24);
  restoreResetBtn_ = makeResetButton(box, QRect(252, ry + 5, 20, 20));
  restoreTiplabel_ = new QLabel(ZTLocalizedString("Revert to original video colors."), box);
  restoreTiplabel_->setTextFormat(Qt::PlainText);
  restoreTiplabel_->move(12, ry + 32);
  colorEditResetButton_ = makeResetButton(box, QRect(12, ry + 52, 80, 22));
  colorEditResetButton_->setTitle(ZTLocalizedString("Reset All"));
  setViewHeight(kHeaderHeight + box->height());

  optionIconView_->setPixmap(QPixmap::fromImage(ZTNamedImage("OptionColorEditIconNor")));
  updateOptionTitle(ZTLocalizedString("Color"));
  restoreTiplabel_->adjustSize();
  // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the true edge,
  // here 192 + 56 = 248. A translated tip 240 wide would end at 12 + 240 = 252, so it is moved
  // left to x = 8 and its right edge lines up with the field's.
  const int fieldRight = restoreField_->geometry().right() + 1;
  if (restoreTiplabel_->geometry().right() + 1 > fieldRight)
    restoreTiplabel_->setGeometry(fieldRight - restoreTiplabel_->width(), restoreTiplabel_->y(), restoreTiplabel_->width(), 14);
  // The restore limits are fixed at 0 to 1 here, while the nine adjustments take theirs from the
  // player on each refresh.
  restoreSlider_->setMinValue(0);
  restoreSlider_->setMaxValue(1);
  restoreField_->setMinValue(0);
  restoreField_->setMaxValue(1);
  restoreField_->setStepValue(0.01);
  restoreField_->setStepperFieldFormat("%.2f");
  connect(restoreSlider_, &ZTSliderBar::sliderBarValueChange, this, [this](double v) { sliderBarValueChange(restoreSlider_, v); });
  connect(restoreField_, &LStepperField::stepperField, this, [this](double) { stepperFieldValueDidChanged(restoreField_); });
  connect(restoreField_, &LStepperField::stepperFieldValueDidChanged, this, [this] { stepperFieldValueDidChanged(restoreField_); });
  connect(restoreResetBtn_, &QAbstractButton::clicked, this, [this] { paramResetButtonAction(restoreResetBtn_); });
  connect(colorEditResetButton_, &QAbstractButton::clicked, this, &ZTColorEditorOpt::resetButtonAction);

  refreshOptionDatas();
  toggleExpandOrFoldAction(paramFoldExpandBtn_);
  updateCheckStateImage(optionEnableCheck_);
  handleHeightChange();
}

// Finds the key of the row a control belongs to, whichever of the row's widgets it is. The result
// is used for log lines only, and an unknown control gives an empty string.
QString ZTColorEditorOpt::logKey(QObject* control) const {
  if (control == restoreSlider_ || control == restoreField_ || control == restoreResetBtn_) return "restore";
  for (int i = 0; i < kCount; ++i) {
    // The bar and field entries of rows 0 and 1 are null, so without this check a null control
    // would match row 0 and be logged as temperature.
    if (!control) break;
    // colorSliders_ has two entries, so the index test must come before the array access.
    const bool colour = i < 2 && control == colorSliders_[i];
    if (colour || control == sliders_[i] || control == fields_[i] || control == resets_[i]) return kKeys[i];
  }
  return QString("");
}

// Copies the player's state into every widget. Without a player the panel shows colour editing as
// off, all values at 0 and a range of -100 to 100 for the adjustments.
void ZTColorEditorOpt::refreshOptionDatas() {
  const double restore = mainPlayer_ ? mainPlayer_->restoreColorValue() : 0;
  restoreSlider_->setCurrValue(restore);
  restoreField_->setDoubleValue(restore);
  // Limits are set for all rows first and values in the later loop, so each value meets its new
  // range and not the one left by an earlier refresh.
  for (int i = 0; i < kCount; ++i) {
    const double low = mainPlayer_ ? mainPlayer_->colorEditMinValue(i) : -100;
    const double high = mainPlayer_ ? mainPlayer_->colorEditMaxValue(i) : 100;
    if (i < 2) {
      colorSliders_[i]->setMinValue(low);
      colorSliders_[i]->setMaxValue(high);
    } else {
      sliders_[i]->setMinValue(low);
      sliders_[i]->setMaxValue(high);
      fields_[i]->setMinValue(low);
      fields_[i]->setMaxValue(high);
    }
  }
  const bool e = mainPlayer_ && mainPlayer_->isColorEditEnabled();
  optionEnableCheck_->setState(e ? 1 : 0);
  updateCheckStateImage(optionEnableCheck_);
  // The two flags are equal only when the fold state is wrong: on but folded, or off but unfolded.
  // Toggling in just those cases keeps a repeated refresh from flipping the panel.
  if (e == paramsFold_) toggleExpandOrFoldAction(paramFoldExpandBtn_);
  refreshEnableState(e);
  refreshModifiedStateRelated();
  for (int i = 0; i < kCount; ++i) {
    const double value = mainPlayer_ ? mainPlayer_->colorEditValue(i) : 0;
    if (i < 2) {
      colorSliders_[i]->setValue(value);
    } else {
      sliders_[i]->setCurrValue(value);
      fields_[i]->setDoubleValue(value);
    }
  }
  editStateView_->setVisible(e);
}

// Enables or disables the value controls without touching the player. The titles are plain labels,
// so they are dimmed through their palette; the reset buttons are left to
// refreshModifiedStateRelated.
void ZTColorEditorOpt::refreshEnableState(bool e) {
  for (QWidget* w : std::initializer_list<QWidget*>{restoreSlider_, restoreField_, colorSliders_[0], colorSliders_[1]}) w->setEnabled(e);
  for (int i = 2; i < kCount; ++i) {
    QPalette palette = titles_[i]->palette();
    palette.setColor(QPalette::WindowText, e ? QColor(Qt::lightGray) : ZTSystemDarkGrayColor());
    titles_[i]->setPalette(palette);
    sliders_[i]->setEnabled(e);
    fields_[i]->setEnabled(e);
  }
}

// Shows a reset button only where there is something to reset, and none without a player. It has
// to run after each value change, since the visibility is not tracked anywhere else.
void ZTColorEditorOpt::refreshModifiedStateRelated() {
  colorEditResetButton_->setHidden(!(mainPlayer_ && mainPlayer_->colorEditIsModified()));
  for (int i = 0; i < kCount; ++i) resets_[i]->setHidden(!mainPlayer_ || mainPlayer_->colorEditIsDefaultValue(i));
  // An exact comparison with 0 works because both reset paths write a literal 0.
  restoreResetBtn_->setHidden(!mainPlayer_ || mainPlayer_->restoreColorValue() == 0);
}

// Takes the new state from the check button, not from the player, then passes it on and brings
// folding, enabling and the edit mark into line with it.
void ZTColorEditorOpt::enableCheckBtnAction(QAbstractButton*) {
  const bool f = optionEnableCheck_->state() == 1;
  ZTLogPrint(kInfo, kTag, __LINE__, "Set color option edit %s.", f ? "enabled" : "disabled");
  if (mainPlayer_) mainPlayer_->setColorEditEnabled(f);
  updateCheckStateImage(optionEnableCheck_);
  if (f == paramsFold_) toggleExpandOrFoldAction(paramFoldExpandBtn_);
  refreshEnableState(f);
  editStateView_->setVisible(f);
}

// Handles rows 0 and 1, which have no number field to keep in step, so the value goes straight to
// the player.
void ZTColorEditorOpt::colorEditSliderAction(ColorUICustomSlider* sender) {
  for (int i = 0; i < 2; ++i) {
    if (sender != colorSliders_[i]) continue;
    if (mainPlayer_) mainPlayer_->setColorEditValue(i, sender->value());
    ZTLogPrint(kInfo, kTag, __LINE__, i == 0 ? "Update color temperature value : %.2lf - slider." : "Update color tint value : %.2lf - slider.",
               sender->value());
  }
  refreshModifiedStateRelated();
}

// Serves the restore bar and the seven adjustment bars, told apart by comparing the sender. Moving
// the Contrast bar to 25 matches row 3: field 3 shows 25, the player gets setColorEditValue(3,
// 25), and refreshScreen(2) follows. The restore bar takes the other branch and passes 1.
void ZTColorEditorOpt::sliderBarValueChange(ZTSliderBar* sender, double v) {
  const bool restore = sender == restoreSlider_;
  if (restore) {
    restoreField_->setDoubleValue(restoreSlider_->currValue());
    if (mainPlayer_) mainPlayer_->updateRestoreColorValue(v);
  } else {
    for (int i = 2; i < kCount; ++i) {
      if (sender != sliders_[i]) continue;
      fields_[i]->setDoubleValue(v);
      if (mainPlayer_) mainPlayer_->setColorEditValue(i, v);
    }
  }
  ZTLogPrint(kInfo, kTag, __LINE__, "Update color option [%s] value : %.2lf - slider.", logKey(sender).toUtf8().constData(), v);
  if (mainPlayer_) mainPlayer_->refreshScreen(restore ? 1 : 2);
  refreshModifiedStateRelated();
}

// The mirror of sliderBarValueChange: the field is the source and the bar follows. A new bar and
// field pair has to be handled in both methods, or its two widgets drift apart.
void ZTColorEditorOpt::stepperFieldValueDidChanged(LStepperField* sender) {
  const double v = sender->doubleValue();
  const bool restore = sender == restoreField_;
  if (restore) {
    restoreSlider_->setCurrValue(v);
    if (mainPlayer_) mainPlayer_->updateRestoreColorValue(v);
  } else {
    for (int i = 2; i < kCount; ++i) {
      if (sender != fields_[i]) continue;
      sliders_[i]->setCurrValue(v);
      if (mainPlayer_) mainPlayer_->setColorEditValue(i, v);
    }
  }
  ZTLogPrint(kInfo, kTag, __LINE__, "Update color option [%s] value : %.2lf - stepper field.", logKey(sender).toUtf8().constData(), v);
  if (mainPlayer_) mainPlayer_->refreshScreen(restore ? 1 : 2);
  refreshModifiedStateRelated();
}

// Changes only the player; the refresh at the end then brings the default value back into the
// widgets and hides the button that was pressed.
void ZTColorEditorOpt::paramResetButtonAction(QAbstractButton* sender) {
  if (mainPlayer_) {
    if (sender == restoreResetBtn_) {
      mainPlayer_->updateRestoreColorValue(0);
    } else {
      for (int i = 0; i < kCount; ++i)
        if (sender == resets_[i]) mainPlayer_->resetColorEditValue(i);
    }
  }
  ZTLogPrint(kInfo, kTag, __LINE__, "Reset color option [%s].", logKey(sender).toUtf8().constData());
  if (mainPlayer_) mainPlayer_->refreshScreen(2);
  refreshOptionDatas();
}

void ZTColorEditorOpt::resetButtonAction() {
  if (mainPlayer_) {
    mainPlayer_->resetColorEdit();
    // The restore amount is written separately from the nine adjustments. Both writes come before
    // the one refreshScreen call, so that call covers them together.
    mainPlayer_->updateRestoreColorValue(0);
    mainPlayer_->refreshScreen(2);
  }
  refreshOptionDatas();
  ZTLogPrint(kInfo, kTag, __LINE__, "Reset color edit options.");
}
