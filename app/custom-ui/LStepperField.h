#pragma once
// LStepperField: a numeric entry box: an editable field and a pair of small step buttons at the
// right edge. The value is a double kept within limits, rounded to a whole number unless the
// display format asks for decimals, and changed by typing, by the buttons (repeating while
// held) or by the up and down keys while editing. Relative changes (for holders editing several
// items at once) and final values are reported by signals; a multi-value state shows a
// placeholder instead of a number.
// Threads: main thread only.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QWidget>

class QLineEdit;
class LStepperField;

// A step button; its press phase lives in the field.
class LStepperField_Button : public QAbstractButton {
  Q_OBJECT

 public:
  explicit LStepperField_Button(LStepperField* field);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  qlonglong stepperFieldPhase() const;
  void setStepperFieldPhase(qlonglong phase);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  LStepperField* field_;
  QImage image_;
};

class LStepperField : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)
  Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
  Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
  Q_PROPERTY(double stepValue READ stepValue WRITE setStepValue)
  Q_PROPERTY(QString stepperFieldFormat READ stepperFieldFormat WRITE setStepperFieldFormat)
  Q_PROPERTY(bool continues READ continues WRITE setContinues)
  Q_PROPERTY(bool isMultiValue READ isMultiValue WRITE setIsMultiValue)

 public:
  // Press phases of a step button.
  static constexpr qlonglong kPhaseIdle = 0;
  static constexpr qlonglong kPhasePressed = 1001;
  static constexpr qlonglong kPhaseTracking = 1002;
  static constexpr qlonglong kPhaseReleased = 1003;
  static constexpr qlonglong kPhaseInterrupted = -1;

  // fontSize: the field's font size in points, 12 when 0; read once, here.
  explicit LStepperField(QWidget* parent = nullptr, double fontSize = 0);

  double doubleValue() const { return doubleValue_; }
  qlonglong integerValue() const { return qlonglong(doubleValue_); }
  int intValue() const { return int(doubleValue_); }
  float floatValue() const { return float(doubleValue_); }
  // Leaves the multi-value state; clamps, rounds and shows the value.
  void setDoubleValue(double value);
  double minValue() const { return minValue_; }
  double maxValue() const { return maxValue_; }
  double stepValue() const { return stepValue_; }
  void setMinValue(double value) { minValue_ = value; }
  void setMaxValue(double value) { maxValue_ = value; }
  void setStepValue(double value) { stepValue_ = value; }
  // printf-style with one double ("%.2f"); "%g" until one is set.
  QString stepperFieldFormat() const { return format_; }
  void setStepperFieldFormat(const QString& format) { format_ = format; }
  bool continues() const { return continues_; }
  void setContinues(bool continues);
  bool needConfirm() const { return needConfirm_; }
  void setNeedConfirm(bool confirm) { needConfirm_ = confirm; }
  bool isMultiValue() const { return isMultiValue_; }
  void setIsMultiValue(bool multi) { isMultiValue_ = multi; }
  qlonglong slidePhase() const { return slidePhase_; }
  void setSlidePhase(qlonglong phase) { slidePhase_ = phase; }

  void setBorderColor(const QColor& colour);
  void setBackgroundColor(const QColor& colour);
  void setCornerRadius(double radius);
  void setFieldTextColor(const QColor& colour);
  void setStepperFieldFont(const QFont& font);
  void setStepperIncreaseImage(const QImage& image);
  void setStepperDecreaseImage(const QImage& image);

  void setupMultiValuePlaceholder(const QString& placeholder);
  // Called from a press report, ends the press before any step.
  void interuptFurtherEvent() { slidePhase_ = kPhaseInterrupted; }
  void restoreLastValidValue() { setDoubleValue(lastValidValue_); }

  double validateDoubleValue(double value) const;
  bool parseTextFieldValue(double* value) const;
  bool commitTextFieldValueNotifyingDelegate(bool notify);
  void stepperAction(QAbstractButton* sender);

  // Frames in the control's upward system.
  QRectF stepperUpButtonFrame() const;
  QRectF stepperDownButtonFrame() const;
  QRectF stepperValueFieldFrame() const;

  QLineEdit* stepperValueField() const { return field_; }
  LStepperField_Button* stepperUpButton() const { return upButton_; }
  LStepperField_Button* stepperDownButton() const { return downButton_; }

 signals:
  void stepperField(double delta);
  void stepperFieldValueDidChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutSubviews();
  QString FormatValue(double value) const;
  bool HasDecimals() const;
  void ApplyButtonFrames();

  double doubleValue_ = 0;
  double lastValidValue_ = 0;
  double minValue_;
  double maxValue_;
  double stepValue_ = 0;
  QString format_;
  bool continues_ = true;
  bool needConfirm_ = false;
  bool isMultiValue_ = false;
  qlonglong slidePhase_ = kPhaseIdle;
  QColor borderColor_;
  QColor backgroundColor_;
  double cornerRadius_ = 0;
  QColor fieldTextColor_;
  QFont font_;
  QLineEdit* field_ = nullptr;
  LStepperField_Button* upButton_ = nullptr;
  LStepperField_Button* downButton_ = nullptr;
};
