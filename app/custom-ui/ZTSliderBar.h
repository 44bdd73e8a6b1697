#pragma once
// ZTSliderBar: a flat horizontal bar that fills from the left up to a thin knob line. Presses
// on the knob move the value by the pointer's travel; presses on the bar jump to the pointer.
// Changes by the user are reported by sliderBarValueChange (during a drag only while
// continues is set; always at the release); values the host sets are clamped and never reported.
// Geometry is in the upward system (y from the bottom edge).
// Threads: main thread only.

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

class ZTSliderBar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
  Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
  Q_PROPERTY(double currValue READ currValue WRITE setCurrValue)
  Q_PROPERTY(bool continues READ isContinues WRITE setContinues)

 public:
  explicit ZTSliderBar(QWidget* parent = nullptr);

  double minValue() const { return minValue_; }
  double maxValue() const { return maxValue_; }
  double currValue() const { return currValue_; }
  bool isContinues() const { return continues_; }
  bool isMouseDown() const { return isMouseDown_; }

  // Raise or lower the value into the new range.
  void setMinValue(double value);
  void setMaxValue(double value);
  // Ignored during a press, so a host's echo never fights the user's drag.
  void setCurrValue(double value);
  void setContinues(bool continues) { continues_ = continues; }
  // A 2-point mark at the value a reset returns to; none by default.
  std::optional<double> defaultValue() const { return defaultValue_; }
  void setDefaultValue(std::optional<double> value) {
    defaultValue_ = value;
    update();
  }

  QRectF KnobRect() const;

 signals:
  void sliderBarValueChange(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ChangeStep(const QPointF& upward, bool report);
  void Change(double value, bool report);

  double minValue_ = 0;
  double maxValue_ = 100;
  double currValue_ = 0;
  bool continues_ = true;
  std::optional<double> defaultValue_;
  bool isMouseDown_ = false;
  bool pressOnKnob_ = false;
  bool unreported_ = false;  // a drag changed the value without reporting it
  struct {
    QPointF press;
    double minValue = 0, maxValue = 0, currValue = 0;
  } snapshot_;
};
