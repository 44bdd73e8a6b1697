/*
 * Exercises a numeric field with up and down buttons through clicks, a held button, typed text and
 * arrow keys. One signal carries deltas: 0 when a button is pressed, then the change for an
 * accepted step. The other marks a finished change and comes once per click or hold, however many
 * steps that made. The spies in Stepper are connected before its constructor body runs, so the
 * exact counts in the tests also show that configuring the field sends no reports.
 */
#include "custom-ui/LStepperField.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Stepper {
  Stepper(double min, double max, double step, const char* format, double value) {
    field.resize(80, 22);
    field.setMinValue(min);
    field.setMaxValue(max);
    field.setStepValue(step);
    // A null format leaves the field's default in place, which rounds typed values to whole
    // numbers.
    if (format) field.setStepperFieldFormat(QString::fromLatin1(format));
    field.setDoubleValue(value);
  }
  // Unpacks the single argument of each recorded delta signal, in the order sent.
  std::vector<double> Deltas() const {
    std::vector<double> out;
    for (const auto& call : deltas) out.push_back(call[0].toDouble());
    return out;
  }
  void Type(const QString& text) {
    field.stepperValueField()->setText(text);
    // QLineEdit::setText does not emit editingFinished, so the signal is sent by hand to commit
    // the text without needing keyboard focus.
    emit field.stepperValueField()->editingFinished();
  }
  // Must stay ahead of the spies: members are built in declaration order, and both spies connect
  // to the field as they are initialised.
  LStepperField field;
  QSignalSpy deltas{&field, &LStepperField::stepperField};
  QSignalSpy finals{&field, &LStepperField::stepperFieldValueDidChanged};
};

TEST(LStepperFieldTest, AClickReportsPressStepAndReleaseAndStopsAtTheLimit) {
  // The value is one step short of the limit, so the first click reaches 1.00 and the second has
  // nowhere to go.
  Stepper s(0, 1, 0.01, "%.2f", 0.99);
  QTest::mouseClick(s.field.stepperUpButton(), Qt::LeftButton);
  EXPECT_EQ(s.field.stepperValueField()->text(), QStringLiteral("1.00"));
  ASSERT_EQ(s.deltas.size(), 2);
  EXPECT_EQ(s.Deltas()[0], 0.0);
  // Compared with a tolerance because 1.0 - 0.99 is not exactly 0.01 in binary floating point.
  EXPECT_NEAR(s.Deltas()[1], 0.01, 1e-12);
  EXPECT_EQ(s.finals.size(), 1);
  EXPECT_EQ(s.field.slidePhase(), LStepperField::kPhaseIdle);

  QTest::mouseClick(s.field.stepperUpButton(), Qt::LeftButton);
  EXPECT_EQ(s.deltas.size(), 3);  // only the press report
  EXPECT_EQ(s.field.doubleValue(), 1.0);
}

TEST(LStepperFieldTest, StepsCutShortAreRefusedButFloatingErrorIsNot) {
  // A step is taken whole or not at all. From 4 with step 2 and limit 5 just 1 is left, so 4
  // stays; from 3 the step lands exactly on 5. In doubles 0.3 - 0.2 comes out slightly below 0.1,
  // so a strict comparison would wrongly refuse the second case.
  const struct {
    double min, max, step;
    const char* format;
    double value, expected;
  } cases[] = {
      {0, 10, 3, "%.0f", 9, 9},       // the clamped change of 1 is less than a step
      {0, 0.3, 0.1, "%.1f", 0.2, 0.3},  // 0.2 + 0.1 clamps to 0.3, a hair under one step
      {-5, 5, 2, nullptr, 4, 4},
      {-5, 5, 2, nullptr, 3, 5},
  };
  for (const auto& c : cases) {
    Stepper s(c.min, c.max, c.step, c.format, c.value);
    s.field.setSlidePhase(LStepperField::kPhaseIdle);
    // Called directly with no press before it, so there is no leading report of 0: an accepted
    // step gives one delta and a refused one gives none.
    s.field.stepperAction(s.field.stepperUpButton());
    EXPECT_DOUBLE_EQ(s.field.doubleValue(), c.expected) << c.value << " + " << c.step;
    EXPECT_EQ(s.deltas.size(), c.expected == c.value ? 0 : 1);
  }
}

TEST(LStepperFieldTest, TypedValuesRoundUnlessTheFormatHasDecimals) {
  // Halves round away from zero, so -2.5 becomes -3. With decimals in the format just the shown
  // text is rounded: 7.26 is kept as the value and displayed as 7.3. Surrounding whitespace and
  // exponents are accepted, and 500 is cut to the maximum of 100.
  const struct {
    const char* format;
    const char* typed;
    double value;
    const char* shown;
  } cases[] = {{"%.0f", "2.5", 3, "3"},       {"%.0f", "-2.5", -3, "-3"}, {nullptr, "2.5", 3, "3"},
               {"%.2f", "2.5", 2.5, "2.50"},  {"%.1f", " 7.26\n", 7.26, "7.3"}, {"%.2f", "1e1", 10, "10.00"},
               {"%.2f", "500", 100, "100.00"}};
  for (const auto& c : cases) {
    Stepper s(-100, 100, 1, c.format, 0);
    s.Type(QString::fromLatin1(c.typed));
    EXPECT_DOUBLE_EQ(s.field.doubleValue(), c.value) << c.typed;
    EXPECT_EQ(s.field.stepperValueField()->text(), QString::fromLatin1(c.shown)) << c.typed;
    EXPECT_EQ(s.finals.size(), 1) << c.typed;
  }
}

TEST(LStepperFieldTest, BadTextRestoresTheLastValueSilently) {
  for (const char* typed : {"12abc", "   ", "inf", "nan", "", "1e999"}) {
    Stepper s(-100, 100, 1, "%.1f", 4);
    s.Type(QString::fromLatin1(typed));
    EXPECT_EQ(s.field.stepperValueField()->text(), QStringLiteral("4.0")) << typed;
    EXPECT_EQ(s.finals.size(), 0) << typed;
  }
  Stepper same(-100, 100, 1, "%.1f", 4);
  // The text differs from the shown 4.0 but the number does not, so there is no change to report.
  same.Type(QStringLiteral("4"));
  EXPECT_EQ(same.finals.size(), 0);

  Stepper cancelled(-100, 100, 1, "%.1f", 4);
  // The new text is still uncommitted here, and Escape drops it in favour of the last value.
  cancelled.field.stepperValueField()->setText(QStringLiteral("9"));
  QTest::keyClick(cancelled.field.stepperValueField(), Qt::Key_Escape);
  EXPECT_EQ(cancelled.field.stepperValueField()->text(), QStringLiteral("4.0"));
  EXPECT_EQ(cancelled.finals.size(), 0);
}

TEST(LStepperFieldTest, ArrowKeysStepWhileEditing) {
  Stepper s(0, 10, 2, nullptr, 4);
  QTest::keyClick(s.field.stepperValueField(), Qt::Key_Up);
  EXPECT_EQ(s.field.doubleValue(), 6);
  s.field.stepperValueField()->setText(QStringLiteral("1"));  // typed text takes effect first
  QTest::keyClick(s.field.stepperValueField(), Qt::Key_Down);
  EXPECT_EQ(s.field.doubleValue(), 1);  // 1 - 2 is cut to 0, less than a step: refused
  // The one delta comes from the first key. Arrow keys send no press report of 0, and committing
  // the typed 1 sends no delta.
  EXPECT_EQ(s.Deltas(), std::vector<double>{2});
}

TEST(LStepperFieldTest, MultiValueReportsDeltasWithoutChangingTheValue) {
  Stepper s(0, 10, 1, nullptr, 4);
  s.field.setupMultiValuePlaceholder(QStringLiteral("Mixed"));
  EXPECT_TRUE(s.field.stepperValueField()->text().isEmpty());
  QTest::mouseClick(s.field.stepperUpButton(), Qt::LeftButton);
  // The step is reported but not applied, so the value stays 4 and the text stays empty. The extra
  // parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(s.Deltas(), (std::vector<double>{0, 1}));
  EXPECT_EQ(s.field.doubleValue(), 4);
  EXPECT_TRUE(s.field.stepperValueField()->text().isEmpty());
  EXPECT_TRUE(s.field.isMultiValue());
  // Typing a number ends the mixed state and sets the value directly.
  s.Type(QStringLiteral("7"));
  EXPECT_FALSE(s.field.isMultiValue());
  EXPECT_EQ(s.field.doubleValue(), 7);
}

TEST(LStepperFieldTest, InterruptingThePressSendsNothingMore) {
  Stepper s(0, 10, 1, nullptr, 4);
  // Connected after the spy, so the 0 is recorded before the interruption. The slot runs inside
  // the press report, which means the step and the final report of the same click are both still
  // to come and both are dropped.
  QObject::connect(&s.field, &LStepperField::stepperField, &s.field, [&s](double delta) {
    if (delta == 0) s.field.interuptFurtherEvent();
  });
  QTest::mouseClick(s.field.stepperUpButton(), Qt::LeftButton);
  EXPECT_EQ(s.Deltas(), std::vector<double>{0});
  EXPECT_EQ(s.finals.size(), 0);
  EXPECT_EQ(s.field.doubleValue(), 4);
  EXPECT_EQ(s.field.slidePhase(), LStepperField::kPhaseInterrupted);
}

TEST(LStepperFieldTest, AHeldButtonRepeats) {
  Stepper s(0, 100, 1, nullptr, 0);
  s.field.stepperUpButton()->setAutoRepeatDelay(20);
  s.field.stepperUpButton()->setAutoRepeatInterval(20);
  QTest::mousePress(s.field.stepperUpButton(), Qt::LeftButton);
  // Repeats fall due at about 20, 40, 60, 80 and 100 ms; asking for just 3 leaves room for late
  // timers.
  QTest::qWait(110);
  QTest::mouseRelease(s.field.stepperUpButton(), Qt::LeftButton);
  EXPECT_GE(s.field.doubleValue(), 3);
  // The repeats all belong to one press, so there is one final report for the whole hold.
  EXPECT_EQ(s.finals.size(), 1);
  EXPECT_EQ(s.Deltas().front(), 0);
}

TEST(LStepperFieldTest, ButtonsSitAtTheRightEdgeInTheirHalves) {
  LStepperField field;
  field.resize(80, 22);
  field.show();  // a hidden widget gets its resize at show
  // The icons are 9 x 6 points.
  EXPECT_EQ(field.stepperUpButtonFrame(), QRectF(70, 11, 9, 6));
  EXPECT_EQ(field.stepperDownButtonFrame(), QRectF(70, 5, 9, 6));
  EXPECT_EQ(field.stepperValueFieldFrame(), QRectF(1, 1, 68, 20));
  // The frames measure y upward from the bottom edge, widget geometry downward from the top: 22 -
  // 11 - 6 = 5.
  EXPECT_EQ(field.stepperUpButton()->geometry(), QRect(70, 5, 9, 6));
  EXPECT_EQ(field.focusProxy(), field.stepperValueField());
}

}  // namespace
