#pragma once
// The dark, flat scrolling areas: a scroll area that paints the corner between its scroll bars
// and can hand vertical wheel motion to its container, a flat scroll bar with a rounded knob, and
// a horizontal-only area that turns vertical wheel motion sideways. Qt's scroll areas already
// start their documents at the top, so there is no flipped clip view.
// Threads: main thread only.

#include <QColor>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

class TransScrollView : public QScrollArea {
  Q_OBJECT
  Q_PROPERTY(bool disableScroll MEMBER disableScroll)

 public:
  explicit TransScrollView(QWidget* parent = nullptr);
  static QColor DefaultCornerColour() { return QColor::fromRgbF(0.169f, 0.169f, 0.169f); }
  QColor scrollerBG() const { return scrollerBG_; }
  void setScrollerBG(const QColor& colour);
  // Vertical wheel motion goes to the container; mostly horizontal motion still scrolls here.
  bool disableScroll = false;

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  QColor scrollerBG_;
};

class TransScroller : public QScrollBar {
  Q_OBJECT
  Q_PROPERTY(double knobWidth MEMBER knobWidth)
  Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
  Q_PROPERTY(QColor foregroundColor MEMBER foregroundColor)

 public:
  enum ControlSize { kRegular, kSmall, kMini };
  explicit TransScroller(Qt::Orientation orientation, QWidget* parent = nullptr);
  static int scrollerWidthForControlSize(ControlSize size) { return size == kRegular ? 16 : 14; }
  static QColor DefaultSlotColour() { return QColor::fromRgbF(0.169f, 0.169f, 0.169f); }
  static QColor DefaultKnobColour() { return QColor::fromRgbF(0.302f, 0.302f, 0.302f); }
  bool isHorizontal() const { return orientation() == Qt::Horizontal; }
  ControlSize controlSize = kRegular;
  // The knob's thickness; 0 takes the knob rectangle's on the first drawing.
  double knobWidth = 0;
  QColor backgroundColor, foregroundColor;
  // The knob's shape in the knob rectangle k; adopts k's thickness when knobWidth is 0 or too big.
  static QPainterPath KnobPath(const QRectF& k, bool horizontal, double& knobWidth);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class HorizontalScrollView : public QScrollArea {
  Q_OBJECT

 public:
  explicit HorizontalScrollView(QWidget* parent = nullptr);
  void awakeFromNib();

 protected:
  void wheelEvent(QWheelEvent* event) override;
};
