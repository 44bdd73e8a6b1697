#pragma once
// The panels, cards and option areas: a background colour with some or all corners rounded and
// edges lined light or dark ("shadows") so a panel looks raised or sunken.
// - LShadowRoundCornerColorView: a rectangle inside insets with one-point lines just outside
//   (outer) and just inside (inner) chosen edges.
// - LShadowRoundCornerColorViewNew: the same shape with two blurred drop shadows and a border,
//   the shape shrunk by the shadows' offsets.
// - ZTShadowView and its subclasses: fixed panels of the option area with a blurred inner or
//   outer shadow.
// All draw in the upward system (y from the bottom edge). Masks: corners 1 top-left, 2 top-right,
// 4 bottom-right, 8 bottom-left; edges 1 top, 2 left, 4 bottom, 8 right; 15 means all four.
// Threads: main thread only (LShadowRoundCornerImage from any thread).

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPainterPath>
#include <QSizeF>
#include <QWidget>

#include "ZTShadow.h"

class LShadowRoundCornerColorView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
  Q_PROPERTY(int cornerPosition READ cornerPosition WRITE setCornerPosition)
  Q_PROPERTY(int innerShadowPosition READ innerShadowPosition WRITE setInnerShadowPosition)
  Q_PROPERTY(QColor innerShadowColor READ innerShadowColor WRITE setInnerShadowColor)
  Q_PROPERTY(int outerShadowPosition READ outerShadowPosition WRITE setOuterShadowPosition)
  Q_PROPERTY(QColor outerShadowColor READ outerShadowColor WRITE setOuterShadowColor)

 public:
  enum Corner { kTopLeft = 1, kTopRight = 2, kBottomRight = 4, kBottomLeft = 8 };
  enum Edge { kTop = 1, kLeft = 2, kBottom = 4, kRight = 8 };

  using QWidget::QWidget;

  // Plain stores: callers set them before the first draw or redraw themselves.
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
  // left, top, right, bottom
  QMarginsF insets() const { return insets_; }
  void setInsets(const QMarginsF& insets) { insets_ = insets; }

  bool matchCornerPosition(int mask) const { return (cornerPosition_ & mask) == mask; }
  bool matchInnerShadowPosition(int mask) const { return (innerShadowPosition_ & mask) == mask; }
  bool matchOuterShadowPosition(int mask) const { return (outerShadowPosition_ & mask) == mask; }
  QRectF backgroundDrawingRect() const;

  // The shape: a rectangle whose masked corners are rounded (one cubic each).
  static QPainterPath ShapePath(const QRectF& rect, double radius, int cornerMask);
  // The lines just outside (inset -0.5) or inside (inset 0.5 or 1) the chosen edges, each edge
  // its own subpath, or one rounded rectangle when all four are chosen.
  static QPainterPath OuterLinesPath(const QRectF& rect, double radius, int cornerMask, int edgeMask);
  static QPainterPath InnerLinesPath(const QRectF& rect, double radius, int cornerMask, int edgeMask, double inset);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void drawOuterShadow(QPainter& painter);
  void drawInnerShadow(QPainter& painter);
  void drawBackground(QPainter& painter);

 private:
  QColor backgroundColor_;
  double cornerRadius_ = 0;
  int cornerPosition_ = 0;
  int innerShadowPosition_ = 0;
  QColor innerShadowColor_;
  int outerShadowPosition_ = 0;
  QColor outerShadowColor_;
  QMarginsF insets_;
};

class LShadowRoundCornerColorViewNew : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int cornerPosition READ cornerPosition WRITE setCornerPosition)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)

 public:
  using QWidget::QWidget;

  int cornerPosition() const { return cornerPosition_; }
  // Redraws; the other setters only store.
  void setCornerPosition(int mask);
  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& colour) { backgroundColor_ = colour; }
  QColor borderColor() const { return borderColor_; }
  void setBorderColor(const QColor& colour) { borderColor_ = colour; }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  void setOuterShadow(const ZTShadowStyle& shadow) { outerShadow_ = shadow; }
  void setInnerShadow(const ZTShadowStyle& shadow) { innerShadow_ = shadow; }

  bool matchCornerPosition(int mask) const { return (cornerPosition_ & mask) == mask; }
  // The bounds less the room the shadows' offsets take.
  QRectF drawingRect() const;
  QPainterPath backgroundBezierPath() const;
  // inner: the second shadow, else the first; null when its colour is unset.
  ZTShadowStyle backgroundShadow(bool inner) const { return inner ? innerShadow_ : outerShadow_; }

  // The view's drawing into any painter whose y already grows upwards.
  void Draw(QPainter& painter) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int cornerPosition_ = 0;
  QColor backgroundColor_;
  QColor borderColor_;
  double cornerRadius_ = 0;
  ZTShadowStyle outerShadow_;
  ZTShadowStyle innerShadow_;
};

class ZTShadowView : public QWidget {
  Q_OBJECT

 public:
  explicit ZTShadowView(QWidget* parent = nullptr);

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  QColor fillColor() const { return fillColor_; }
  void setFillColor(const QColor& colour) { fillColor_ = colour; }
  QColor shadowColor() const { return shadowColor_; }
  void setShadowColor(const QColor& colour) { shadowColor_ = colour; }

 private:
  double cornerRadius_ = 5;
  QColor fillColor_;
  QColor shadowColor_;
};

class ZTInShadowView : public ZTShadowView {
  Q_OBJECT

 public:
  explicit ZTInShadowView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ZTOutShadowView : public ZTShadowView {
  Q_OBJECT

 public:
  using ZTShadowView::ZTShadowView;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ZTMainOptionShadowView : public ZTShadowView {
  Q_OBJECT

 public:
  using ZTShadowView::ZTShadowView;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ZTMainOptionTopView : public ZTShadowView {
  Q_OBJECT

 public:
  using ZTShadowView::ZTShadowView;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The LShadowRoundCornerColorView design as an image of that size: outer lines, the filled
// shape, then inner lines one point inside the shape so the fill does not hide them.
QImage LShadowRoundCornerImage(const QColor& background, int cornerMask, const QColor& innerColour, int innerEdges,
                               const QColor& outerColour, int outerEdges, const QSizeF& size, double radius,
                               const QMarginsF& insets);
