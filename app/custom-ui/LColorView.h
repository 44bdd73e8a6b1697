#pragma once
// Colour views: panels, separators, dashed lines, swatches, progress fills and edge highlights.
// They draw in upward coordinates (y grows up from the bottom edge) through one flip; none is
// opaque. Setters store only, unless noted; a missing (invalid) colour draws nothing.
// Threads: main thread only.

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QWidget>

class QPainter;

class LColorView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
  Q_PROPERTY(QMarginsF insets READ insets WRITE setInsets)

 public:
  explicit LColorView(QWidget* parent = nullptr);
  QColor backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const QColor& colour) { backgroundColor_ = colour; }
  // Free space inside the bounds; redraws.
  QMarginsF insets() const { return insets_; }
  void setInsets(const QMarginsF& insets);
  // The bounds' size with a rounded rectangle (radius 2) in the background colour.
  QImage colorImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws in upward coordinates: the painter is flipped already.
  virtual void DrawUpward(QPainter& painter);
  QRectF Bounds() const { return QRectF(0, 0, width(), height()); }
  // The inner rectangle in upward coordinates.
  QRectF Inner() const;

 private:
  QColor backgroundColor_;
  QMarginsF insets_;
};

class LShadowColorView : public LColorView {
  Q_OBJECT
  Q_PROPERTY(QColor shadowColor MEMBER shadowColor)
  Q_PROPERTY(double offsetX MEMBER offsetX)
  Q_PROPERTY(double offsetY MEMBER offsetY)
  Q_PROPERTY(double shadowBlur MEMBER shadowBlur)

 public:
  using LColorView::LColorView;
  QColor shadowColor;
  double offsetX = 0;
  double offsetY = 0;  // upward: a negative offset drops the shadow below
  double shadowBlur = 0;

 protected:
  void DrawUpward(QPainter& painter) override;
};

class LDashLineView : public LColorView {
  Q_OBJECT
  Q_PROPERTY(bool vertical MEMBER vertical)
  Q_PROPERTY(double dashLength MEMBER dashLength)
  Q_PROPERTY(double dashSpace MEMBER dashSpace)

 public:
  using LColorView::LColorView;
  bool vertical = false;
  double dashLength = 0;
  double dashSpace = 0;
  bool isVertical() const { return vertical; }

 protected:
  void DrawUpward(QPainter& painter) override;
};

// Masked edges show a faint line; the edge strip under the pointer lights up.
class LSpecialTrackingColorView : public LColorView {
  Q_OBJECT
  Q_PROPERTY(QColor trackingColor MEMBER trackingColor)
  Q_PROPERTY(double trackingSize MEMBER trackingSize)

 public:
  enum Edge { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
  explicit LSpecialTrackingColorView(QWidget* parent = nullptr);
  int trackingPosition() const { return trackingPosition_; }
  // Clears the highlight and redraws.
  void setTrackingPosition(int mask);
  QColor trackingColor;
  double trackingSize = 0;
  // The lit edge's one-point line (upward), empty for none.
  QRectF highlight() const { return highlight_; }
  static QRectF EdgeLine(int edge, QSizeF bounds);

 protected:
  void DrawUpward(QPainter& painter) override;
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Track(QPointF qtPoint);
  int trackingPosition_ = 0;
  QRectF highlight_;
};

class LRoundCornerColorView : public LColorView {
  Q_OBJECT
  Q_PROPERTY(double cornerRadius MEMBER cornerRadius)
  Q_PROPERTY(bool bordered MEMBER bordered)
  Q_PROPERTY(QColor borderColor MEMBER borderColor)
  Q_PROPERTY(bool displayShadow MEMBER displayShadow)

 public:
  using LColorView::LColorView;
  double cornerRadius = 0;
  bool bordered = false;
  QColor borderColor;
  bool displayShadow = false;

 protected:
  void DrawUpward(QPainter& painter) override;
};

class LProgressColorView : public LRoundCornerColorView {
  Q_OBJECT
  Q_PROPERTY(double progress READ progress WRITE setProgress)
  Q_PROPERTY(QColor foregroundColor MEMBER foregroundColor)

 public:
  using LRoundCornerColorView::LRoundCornerColorView;
  double progress() const { return progress_; }
  // A fraction of the width, not clamped; redraws.
  void setProgress(double progress);
  QColor foregroundColor;

 protected:
  void DrawUpward(QPainter& painter) override;

 private:
  double progress_ = 0;
};

class LPreviewProgressColorView : public LRoundCornerColorView {
  Q_OBJECT
  Q_PROPERTY(QColor progressColor MEMBER progressColor)

 public:
  explicit LPreviewProgressColorView(QWidget* parent = nullptr);
  QColor progressColor;
  void awakeFromNib();
  void previewDisplay(bool display, double progress);

 protected:
  void DrawUpward(QPainter& painter) override;

 private:
  bool displayProgress_ = false;
  double progress_ = 0;
};

// A translucent colour over a checkerboard.
class LAlphaColorView : public LColorView {
  Q_OBJECT
  Q_PROPERTY(QImage alphaBackground MEMBER alphaBackground)

 public:
  explicit LAlphaColorView(QWidget* parent = nullptr);
  QImage alphaBackground;
  void awakeFromNib();

 protected:
  void DrawUpward(QPainter& painter) override;
};

class LImageColorView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QImage patternImage MEMBER patternImage)

 public:
  using QWidget::QWidget;
  QImage patternImage;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class GrandientView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int direction READ direction WRITE setDirection)
  Q_PROPERTY(QColor startColor MEMBER startColor)
  Q_PROPERTY(QColor middleColor MEMBER middleColor)
  Q_PROPERTY(QColor endColor MEMBER endColor)

 public:
  using QWidget::QWidget;
  QColor startColor, middleColor, endColor;
  int direction() const { return direction_; }
  void setDirection(int direction);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int direction_ = 0;
};
