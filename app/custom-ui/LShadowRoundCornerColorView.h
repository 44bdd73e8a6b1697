#pragma once
// LShadowRoundCornerColorView: a coloured panel with rounded corners and one-point edge lines.
// Declared here with the properties the resource list's import tile sets; its drawing comes with
// the controls. Masks: corners 1 top-left, 2 top-right, 4 bottom-right, 8 bottom-left; edges
// 1 top, 2 left, 4 bottom, 8 right.
// Threads: main thread only.

#include <QColor>
#include <QWidget>

class LShadowRoundCornerColorView : public QWidget {
 public:
  using QWidget::QWidget;

  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& colour) { backgroundColor_ = colour; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  int cornerPosition() const { return cornerPosition_; }
  void setCornerPosition(int mask) { cornerPosition_ = mask; }
  int innerShadowPosition() const { return innerShadowPosition_; }
  void setInnerShadowPosition(int mask) { innerShadowPosition_ = mask; }
  QColor innerShadowColor() const { return innerShadowColor_; }
  void setInnerShadowColor(const QColor& colour) { innerShadowColor_ = colour; }
  int outerShadowPosition() const { return outerShadowPosition_; }
  void setOuterShadowPosition(int mask) { outerShadowPosition_ = mask; }
  QColor outerShadowColor() const { return outerShadowColor_; }
  void setOuterShadowColor(const QColor& colour) { outerShadowColor_ = colour; }

 private:
  QColor backgroundColor_;
  double cornerRadius_ = 0;
  int cornerPosition_ = 0;
  int innerShadowPosition_ = 0;
  QColor innerShadowColor_;
  int outerShadowPosition_ = 0;
  QColor outerShadowColor_;
};
