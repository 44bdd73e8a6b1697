#pragma once
// One image fitted into the view over a dark grid, with a crop rectangle the user resizes by
// eight handles (style 0) or moves (style 1), optionally locked to an aspect ratio. All geometry
// is in upward view coordinates (y grows up, "top" is the larger y); Qt points are converted at
// the event handlers.
// Threads: main thread only.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QWheelEvent;

class CropableImageView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor backgroundColor MEMBER backgroundColor)
  Q_PROPERTY(QColor borderColor MEMBER borderColor)
  Q_PROPERTY(double cornerRadius MEMBER cornerRadius)
  Q_PROPERTY(bool bordered MEMBER bordered)
  Q_PROPERTY(QSizeF minimumCropSize MEMBER minimumCropSize)
  Q_PROPERTY(int cropStyle READ cropStyle WRITE setCropStyle)
  Q_PROPERTY(int imageScale READ imageScale WRITE setImageScale)
  Q_PROPERTY(bool keepAspect READ keepAspect WRITE setKeepAspect)

 public:
  enum Handle { kNone = -1, kTopLeft, kTop, kTopRight, kLeft, kRight, kBottomLeft, kBottom, kBottomRight, kMove };
  static constexpr int kFreeRatio = 7;
  static constexpr double kMinimumSide = 30;

  explicit CropableImageView(QWidget* parent = nullptr);

  QImage image() const { return image_; }
  // Keeps its own copy; another size resets the crop rectangle.
  void setImage(const QImage& image);
  QColor backgroundColor;
  QColor borderColor;
  double cornerRadius = 0;
  bool bordered = false;
  int cropStyle() const { return cropStyle_; }
  void setCropStyle(int style) { cropStyle_ = style; }
  int imageScale() const { return imageScale_; }
  void setImageScale(int scale) { imageScale_ = scale; }
  // Fractions of the displayed image's width and height.
  QSizeF minimumCropSize;
  int ratio() const { return ratio_; }
  bool keepAspect() const { return keepAspect_; }
  void setKeepAspect(bool keep) { keepAspect_ = keep; }

  // Locks the aspect for every index but the free one (7), resets the crop rectangle; the
  // listeners are not told.
  void updateCropRatio(int index);
  // Width ÷ height of a ratio index; 7 and above: the displayed image's own.
  double ratioValue(int index) const;
  void recalculateCropRect();
  QRectF cropPercentRect() const;
  void setCropPercentRect(const QRectF& fractions);
  static QRectF validateCropPercent(QRectF fractions);
  double scaleRatio() const;
  QPainterPath knobPath(int handle) const;
  static QPainterPath KnobPath(int handle, const QRectF& crop);
  int pointInKnob(QPointF upward) const;

  QRectF cropRect() const { return cropRect_; }
  void setCropRect(const QRectF& rect) { cropRect_ = rect; }
  QRectF imgDrawingRect() const { return drawingRect_; }
  QRectF mouseDownCropRect() const { return mouseDownCropRect_; }
  QPointF mouseDownPoint() const { return mouseDownPoint_; }
  int draggingPosition() const { return draggingPosition_; }
  // The crop rectangle a drag to p gives from the press's state (never incremental).
  QRectF DraggedRect(QPointF p) const;

 signals:
  // After every drag step while enabled.
  void cropableImageCropRectUpdated();
  // A wheel event over the displayed image, when someone listens.
  void cropableImage(QWheelEvent* scrollEvent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRectF FreeResize(QPointF p) const;
  QRectF LockedResize(QPointF p) const;
  QRectF Moved(QPointF p) const;
  QPointF Upward(QPointF qt) const;

  QImage image_;
  int cropStyle_ = 2;
  int imageScale_ = 0;
  int ratio_ = kFreeRatio;
  bool keepAspect_ = false;
  QRectF cropRect_;
  QRectF drawingRect_;
  QRectF mouseDownCropRect_;
  QPointF mouseDownPoint_;
  int draggingPosition_ = kNone;
};
