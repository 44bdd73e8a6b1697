#pragma once
// ZT3SegmentsView: a stretchable background of three images (a start cap, a middle piece
// stretched between the caps, an end cap) along one of four directions, over a gradient along
// the middle piece or a flat colour. Rectangles are in the upward system (y from the bottom).
// Threads: main thread only.

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QRectF>
#include <QWidget>

class QPainter;

class ZT3SegmentsView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int layout READ layout WRITE setLayout)
  Q_PROPERTY(QImage firstPart READ firstPart WRITE setFirstPart)
  Q_PROPERTY(QImage middlePart READ middlePart WRITE setMiddlePart)
  Q_PROPERTY(QImage lastPart READ lastPart WRITE setLastPart)
  Q_PROPERTY(QColor fillBackground READ fillBackground WRITE setFillBackground)

 public:
  // The direction from the start cap to the end cap.
  enum Layout { kLeftToRight = 0, kTopToBottom = 1, kRightToLeft = 2, kBottomToTop = 3 };

  using QWidget::QWidget;

  int layout() const { return layout_; }
  void setLayout(int layout);
  // Plain stores: the host redraws.
  QImage firstPart() const { return firstPart_; }
  void setFirstPart(const QImage& image) { firstPart_ = image; }
  QImage middlePart() const { return middlePart_; }
  void setMiddlePart(const QImage& image) { middlePart_ = image; }
  QImage lastPart() const { return lastPart_; }
  void setLastPart(const QImage& image) { lastPart_ = image; }
  QColor fillBackground() const { return fillBackground_; }
  void setFillBackground(const QColor& colour) { fillBackground_ = colour; }
  // Empty stops: no gradient.
  QGradientStops backgroundGradient() const { return backgroundGradient_; }
  void updateBackgroundWithGradient(const QGradientStops& gradient);

  // Empty for a layout outside 0 to 3.
  QRectF firstPartRect() const;
  QRectF lastPartRect() const;
  QRectF middlePartRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF CapRect(const QImage& image, bool start) const;
  void DrawGradient(QPainter& painter, const QRectF& middle) const;

  int layout_ = kLeftToRight;
  QImage firstPart_;
  QImage middlePart_;
  QImage lastPart_;
  QColor fillBackground_;
  QGradientStops backgroundGradient_;
};
