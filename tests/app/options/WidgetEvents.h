#pragma once
// Uses the panels' controls as a user does, with mouse and key events, so that a control whose
// signal reaches nothing fails the test that uses it. Events go to the widget itself: a disabled
// control ignores them, as it ignores the user.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "custom-ui/LStepperField.h"
#include "custom-ui/ZTCustomSliderCell.h"
#include "custom-ui/ZTSliderBar.h"
#include "options/ZTOptionPopup.h"

namespace optionstest {

inline void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// Opens the menu with a click on the pop-up; whether it opened.
inline bool OpenMenu(QComboBox* popup) {
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->rect().center());
  if (!popup->view()->isVisible()) return false;
  // The menu ignores a release that comes too soon after the press that opened it.
  QTest::qWait(QApplication::doubleClickInterval() + 20);
  return true;
}

// Moves the pointer to a point of the menu and clicks there: the press goes to what lies under
// the pointer (a row's view or a control in it), as a user's does.
inline void ClickInMenu(QAbstractItemView* view, const QPoint& at) {
  QWidget* viewport = view->viewport();
  QTest::mouseMove(viewport, at);
  QWidget* target = viewport->childAt(at);
  if (!target) target = viewport;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(viewport, at));
}

// Opens the menu with a click on the pop-up and clicks the item at index in it.
inline ::testing::AssertionResult ChooseRow(QComboBox* popup, int index) {
  if (!OpenMenu(popup)) return ::testing::AssertionFailure() << "the menu did not open";
  QAbstractItemView* view = popup->view();
  const QRect item = view->visualRect(view->model()->index(index, popup->modelColumn()));
  ClickInMenu(view, item.center());
  if (view->isVisible()) {
    popup->hidePopup();
    return ::testing::AssertionFailure() << "item " << index << " could not be chosen";
  }
  if (popup->currentIndex() != index) return ::testing::AssertionFailure() << "item " << index << " is not the selected one";
  return ::testing::AssertionSuccess();
}

// The same for the item with that tag.
inline ::testing::AssertionResult ChooseItem(ZTOptionPopup* popup, int tag) {
  const int index = popup->indexOfTag(tag);
  if (index < 0) return ::testing::AssertionFailure() << "no item tagged " << tag;
  return ChooseRow(popup, index) << " (tag " << tag << ")";
}

// The same for the item with that title.
inline ::testing::AssertionResult ChooseText(QComboBox* popup, const QString& title) {
  const int index = popup->findText(title);
  if (index < 0) return ::testing::AssertionFailure() << "no item titled " << title.toStdString();
  return ChooseRow(popup, index) << " (" << title.toStdString() << ")";
}

// Opens the menu with a click and clicks the check box of the item with that tag; the menu is
// left open for more clicks (hidePopup closes it).
inline ::testing::AssertionResult ClickItemBox(ZTOptionPopup* popup, int tag) {
  const int index = popup->indexOfTag(tag);
  if (index < 0) return ::testing::AssertionFailure() << "no item tagged " << tag;
  QAbstractItemView* view = popup->view();
  if (!view->isVisible() && !OpenMenu(popup)) return ::testing::AssertionFailure() << "the menu did not open";
  const QRect item = view->visualRect(view->model()->index(index, popup->modelColumn()));
  ClickInMenu(view, QPoint(item.x() + 14, item.center().y()));
  if (!view->isVisible()) return ::testing::AssertionFailure() << "the menu closed on a click on a check box";
  return ::testing::AssertionSuccess();
}

// Opens the menu from the keyboard, walks to the item with the arrow keys and takes it with Return.
inline ::testing::AssertionResult ChooseItemByKeys(ZTOptionPopup* popup, int tag) {
  const int index = popup->indexOfTag(tag);
  if (index < 0) return ::testing::AssertionFailure() << "no item tagged " << tag;
  QTest::keyClick(popup, Qt::Key_Space);
  QAbstractItemView* view = popup->view();
  if (!view->isVisible()) return ::testing::AssertionFailure() << "the menu did not open";
  for (int step = 0; step < popup->count() && view->currentIndex().row() != index; ++step)
    QTest::keyClick(view, view->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
  if (view->currentIndex().row() != index) {
    QTest::keyClick(view, Qt::Key_Escape);
    return ::testing::AssertionFailure() << "item " << tag << " could not be reached";
  }
  QTest::keyClick(view, Qt::Key_Return);
  if (view->isVisible()) {
    popup->hidePopup();
    return ::testing::AssertionFailure() << "item " << tag << " could not be reached";
  }
  if (popup->currentIndex() != index) return ::testing::AssertionFailure() << "item " << tag << " is not the selected one";
  return ::testing::AssertionSuccess();
}

// A press and release on a cell slider's track that puts the knob at value (or the nearest value
// a whole point reaches): the knob jumps to the pointer.
inline void ClickSliderValue(ZTCellSlider* slider, int value) {
  const QRect groove = slider->barRect().toRect(), knob = slider->knobRect().toRect();
  const int grip = (knob.width() - 1) / 2;  // the press point's distance from the knob's left edge
  int best = groove.x(), bestMiss = INT_MAX;
  for (int x = groove.x(); x <= groove.right(); ++x) {
    const int reached = QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), x - grip - groove.x(),
                                                        groove.width() - knob.width());
    if (std::abs(reached - value) < bestMiss) {
      bestMiss = std::abs(reached - value);
      best = x;
    }
  }
  const QPoint at(best, knob.center().y());
  QTest::mousePress(slider, Qt::LeftButton, {}, at);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
}

// Where value sits on the bar, in points from its left edge.
inline int BarX(const ZTSliderBar* slider, double value) {
  return int(std::lround((value - slider->minValue()) / (slider->maxValue() - slider->minValue()) * slider->width()));
}

// A press and release at x points from the left edge, half-way down.
inline void ClickAtX(QWidget* widget, int x) {
  const QPoint at(x, widget->height() / 2);
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// A press on the bar away from the knob jumps to the pointer; the release reports it.
inline void ClickBar(ZTSliderBar* slider, double value) { ClickAtX(slider, BarX(slider, value)); }

// Takes the knob and drags it by dx points.
inline void DragKnob(ZTSliderBar* slider, int dx) {
  const QPoint from(int(std::lround(slider->KnobRect().center().x())), slider->height() / 2);
  QTest::mousePress(slider, Qt::LeftButton, {}, from);
  QTest::mouseMove(slider, from + QPoint(dx / 2, 0));
  QTest::mouseMove(slider, from + QPoint(dx, 0));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

inline void PressKeys(QWidget* widget, Qt::Key key, int times = 1) {
  for (int i = 0; i < times; ++i) QTest::keyClick(widget, key);
}

// Replaces the field's text by typing and confirms it with Return.
inline void TypeValue(LStepperField* field, const QString& text) {
  QLineEdit* edit = field->stepperValueField();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}

// The up or down arrow key while editing the field: one step.
inline void StepKey(LStepperField* field, bool up, int times = 1) {
  PressKeys(field->stepperValueField(), up ? Qt::Key_Up : Qt::Key_Down, times);
}

}  // namespace optionstest
