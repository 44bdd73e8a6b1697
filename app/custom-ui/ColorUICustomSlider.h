#pragma once
// ColorUICustomSlider: the colour panel's slider: a background image across the track (a colour
// scale), tick marks, a line knob with a triangle at each end, a title at the left and the value
// at the right. It reports through action(); slidePhase() tells the press (1001), a drag (1002)
// and the release (1003) apart. Host values are stored unclamped.
// ZTGradientSlider: a plain view that draws what any widget draws (nothing of its own).
//
// Threads: drawing and the mouse on the GUI thread. The value accessors may be called from any
// thread (hosts set values from their own callbacks): reads take the lock; a setter called off
// the GUI thread is posted to it, since a widget must not be repainted from elsewhere.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <mutex>

class ColorUICustomSlider : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
  Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
  Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)
  Q_PROPERTY(QString title READ title WRITE setTitle)
  Q_PROPERTY(bool showCenterDist READ showCenterDist WRITE setShowCenterDist)
  Q_PROPERTY(bool continuous READ isContinuous WRITE setContinuous)

 public:
  static constexpr int kPhasePress = 1001;
  static constexpr int kPhaseDrag = 1002;
  static constexpr int kPhaseRelease = 1003;

  explicit ColorUICustomSlider(QWidget* parent = nullptr);

  // Neither clamps nor redraws.
  double minValue() const { return minValue_; }
  void setMinValue(double value) { minValue_ = value; }
  double maxValue() const { return maxValue_; }
  void setMaxValue(double value) { maxValue_ = value; }

  double value() const;
  double doubleValue() const { return value(); }
  // The nearest integer, halves away from zero.
  int intValue() const;
  // Ignored during a press.
  void setValue(double value);
  void setDoubleValue(double value) { setValue(value); }
  void setIntValue(int value) { setValue(value); }

  QString title() const { return title_; }
  void setTitle(const QString& title);
  QImage background() const { return background_; }
  void setBackground(const QImage& image);
  bool showCenterDist() const { return showCenterDist_; }
  void setShowCenterDist(bool show);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }
  // The title and value text style.
  QFont attributeFont() const { return attributeFont_; }
  QColor attributeColor() const { return attributeColor_; }
  void setAttribute(const QFont& font, const QColor& colour);

  QString valueStr() const { return valueStr_; }
  double lastValue() const { return lastValue_; }
  QPainterPath knobPath() const { return knobPath_; }
  bool mouseDownState() const { return mouseDownState_; }
  int slidePhase() const { return slidePhase_; }

  // The x of a value on the track, upward.
  double ValueX(double value) const;
  // The tick marks' x positions, upward; the first, third, ... are the long ones.
  QList<double> TickXs() const;

 signals:
  void action();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  enum class Send { kIfContinuous, kAlways };
  void SetValueFromPoint(double x, Send send);
  void StoreValue(double value);

  double minValue_ = 0;
  double maxValue_ = 100;
  // Guards curValue_ only: the GUI thread writes it, any thread may read it.
  mutable std::mutex valueMutex_;
  double curValue_ = 0;

  QString title_;
  QImage background_;
  bool showCenterDist_ = false;
  bool continuous_ = true;
  QFont attributeFont_;
  QColor attributeColor_;
  QString valueStr_;
  double lastValue_ = -100000000;
  QPainterPath knobPath_;
  bool mouseDownState_ = false;
  int slidePhase_ = 0;
};

class ZTGradientSlider : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
};
